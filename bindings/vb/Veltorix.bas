Attribute VB_Name = "Veltorix"
' Veltorix.bas -- the VELTORIX dictionary library from Visual Basic 6 and VBA.
'
' The library's five functions, declared as its C header declares them, and
' VeltorixLabel, which calls the label query safely:
'
'     Debug.Print VeltorixLabel("G09", "75")     ' Paris (75)
'
' Integer is VB's 16-bit type: results, the status, lengths and counts are
' 16-bit values (unsigned: a count above 32767 reads as negative, and
' CLng(x) And &HFFFF& gives its value). Position and Length are 32-bit slots,
' of which the library reads the low 16 bits: Long.
'
' Strings go ByVal: VB hands the library an ANSI copy of each and copies it
' back afterwards. The library trims names of trailing spaces in place and
' writes answers into buffers whose size it is not told, so a caller of the
' Declare functions passes names it does not mind seeing trimmed (with NULs
' left in place of the spaces) and output buffers made with
' String$(VELTORIX_STRING_MAX, vbNullChar). VeltorixLabel does both for you.
'
' Text is converted by VB with the system's ANSI code page; on Western
' systems (Windows-1252) that is the dictionary's ISO 8859-1, with the byte
' 0x92 as the right single quotation mark.
'
' MIT licence, Copyright (c) Equipe VELTORIX.
Option Explicit

' A buffer of this many bytes holds any string of any dictionary.
Public Const VELTORIX_STRING_MAX As Long = 521

' Result codes; the same values serve as the load status.
Public Const ZEVTAB_OK As Integer = 0
Public Const ZEVTAB_FILE_NOT_OPENED As Integer = 2
Public Const ZEVTAB_FILE_READ_ERROR As Integer = 6
Public Const ZEVTAB_TABLE_NOT_FOUND As Integer = 12
Public Const ZEVTAB_OUT_OF_MEMORY As Integer = 14
Public Const ZEVTAB_BAD_ARGUMENT As Integer = 15
Public Const ZEVTAB_DIGEST_MISMATCH As Integer = 18
Public Const ZEVTAB_LINE_TOO_LONG As Integer = 20
Public Const ZEVTAB_NO_RECORD As Integer = 255

' Errors VeltorixLabel raises: vbObjectError plus the library's result.
Public Const VELTORIX_ERR_TABLE_NOT_FOUND As Long = vbObjectError + 12
Public Const VELTORIX_ERR_OUT_OF_MEMORY As Long = vbObjectError + 14
Public Const VELTORIX_ERR_BAD_ARGUMENT As Long = vbObjectError + 15

#If VBA7 Then
Public Declare PtrSafe Function ZEVTAB_VersionTables Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Version As String, ByVal Checksum As String, _
    ByRef TableCount As Integer) As Integer
Public Declare PtrSafe Function ZEVTAB_InfosSurTable Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal TableDescription As String, _
    ByVal FieldDescription As String, ByRef RecordCount As Integer, _
    ByRef LargestRecordSize As Integer) As Integer
Public Declare PtrSafe Function ZEVTAB_LectureLibelle Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal Code As String, _
    ByVal Qualifier1 As String, ByVal Qualifier2 As String, _
    ByRef LabelLength As Integer, ByVal LabelText As String) As Integer
Public Declare PtrSafe Function ZEVTAB_LectureEnregistrement Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal Position As Long, _
    ByVal Code As String, ByVal Qualifier1 As String, ByVal Qualifier2 As String, _
    ByRef LabelLength As Integer, ByVal LabelText As String) As Integer
Public Declare PtrSafe Function ZEVTAB_ISO8859EnEditable Lib "VELTORIX.dll" ( _
    ByVal Source As String, ByVal Length As Long, ByVal Destination As String) As Integer
#Else
Public Declare Function ZEVTAB_VersionTables Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Version As String, ByVal Checksum As String, _
    ByRef TableCount As Integer) As Integer
Public Declare Function ZEVTAB_InfosSurTable Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal TableDescription As String, _
    ByVal FieldDescription As String, ByRef RecordCount As Integer, _
    ByRef LargestRecordSize As Integer) As Integer
Public Declare Function ZEVTAB_LectureLibelle Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal Code As String, _
    ByVal Qualifier1 As String, ByVal Qualifier2 As String, _
    ByRef LabelLength As Integer, ByVal LabelText As String) As Integer
Public Declare Function ZEVTAB_LectureEnregistrement Lib "VELTORIX.dll" ( _
    ByRef Status As Integer, ByVal Table As String, ByVal Position As Long, _
    ByVal Code As String, ByVal Qualifier1 As String, ByVal Qualifier2 As String, _
    ByRef LabelLength As Integer, ByVal LabelText As String) As Integer
Public Declare Function ZEVTAB_ISO8859EnEditable Lib "VELTORIX.dll" ( _
    ByVal Source As String, ByVal Length As Long, ByVal Destination As String) As Integer
#End If

' The label of a code; "" when the table has no such record. Raises
' VELTORIX_ERR_TABLE_NOT_FOUND for an unknown table, VELTORIX_ERR_OUT_OF_MEMORY
' when the dictionary cannot be loaded (a later call loads again), and
' VELTORIX_ERR_BAD_ARGUMENT for an argument the library refuses, a name that
' holds a NUL, or a character the dictionary's character set has no byte for.
' The names are ByVal: the library trims this function's copies, not yours.
Public Function VeltorixLabel(ByVal Table As String, ByVal Code As String, _
        Optional ByVal Q1 As String = "", Optional ByVal Q2 As String = "") As String
    Dim Status As Integer, LabelLength As Integer, Result As Integer
    Dim Buffer As String

    CheckName Table, "table"
    CheckName Code, "code"
    CheckName Q1, "first qualifier"
    CheckName Q2, "second qualifier"
    Buffer = String$(VELTORIX_STRING_MAX, vbNullChar)
    Result = ZEVTAB_LectureLibelle(Status, Table, Code, Q1, Q2, LabelLength, Buffer)
    Select Case Result
    Case ZEVTAB_OK
        VeltorixLabel = Left$(Buffer, CLng(LabelLength) And &HFFFF&)
    Case ZEVTAB_NO_RECORD
        VeltorixLabel = ""
    Case ZEVTAB_TABLE_NOT_FOUND
        Err.Raise VELTORIX_ERR_TABLE_NOT_FOUND, "Veltorix", _
            "The dictionary has no table """ & Table & """"
    Case ZEVTAB_OUT_OF_MEMORY
        Err.Raise VELTORIX_ERR_OUT_OF_MEMORY, "Veltorix", _
            "Out of memory loading the dictionary or indexing a table; try again"
    Case Else
        Err.Raise vbObjectError + Result, "Veltorix", "The library returned " & Result
    End Select
End Function

' VB would cut a name at a NUL, and turn a character that has no byte into
' "?": either would ask the library about another name. U+2019 (the right
' single quotation mark) is the byte 0x92.
Private Sub CheckName(ByVal Text As String, ByVal What As String)
    Dim i As Long, c As Long
    For i = 1 To Len(Text)
        c = AscW(Mid$(Text, i, 1)) And &HFFFF&
        If c = 0 Or (c > &HFF& And c <> &H2019&) Then
            Err.Raise VELTORIX_ERR_BAD_ARGUMENT, "Veltorix", _
                "The " & What & " holds a character the dictionary cannot hold (U+" & Hex$(c) & ")"
        End If
    Next i
End Sub
