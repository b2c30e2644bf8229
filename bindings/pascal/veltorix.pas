{ veltorix.pas -- the VELTORIX dictionary library from Free Pascal and Delphi.

  The library's five functions, declared as its C header declares them, and
  two wrappers:

    S := VeltorixLabel('G09', '75');      // 'Paris (75)'

  Strings are the dictionary's own bytes: ISO 8859-1, with the byte 0x92 as
  the right single quotation mark (as in Windows-1252). The library trims the
  names it is given of trailing spaces in place, so VeltorixLabel hands it
  copies made for the call, never the caller's string (which may share its
  memory with a constant or with other variables); the label comes back
  through a buffer of VELTORIX_STRING_MAX bytes, which holds any string of any
  dictionary. Whoever calls the five functions directly owes them the same:
  writable names, and buffers of at least the table's largest record size.

  Where the program finds the library when it starts: on Windows, VELTORIX.dll
  of the program's bits, beside the .exe first (the standard DLL search
  order); on Linux, Free Pascal links with -lveltorix (libveltorix.so, of the
  -dev package or the build tree, at link time) and the program then asks
  ld.so for libveltorix.so.5, found through LD_LIBRARY_PATH, the program's
  runpath (fpc -k-rpath -k/folder) or the folders ldconfig knows. Delphi's
  Linux form names libveltorix.so, the -dev package's link.

  MIT licence, Copyright (c) Equipe VELTORIX. }
unit veltorix;

{$IFDEF FPC}{$MODE DELPHI}{$H+}{$ENDIF}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  VeltorixLibrary = 'VELTORIX.dll';
{$ELSE}
  {$IFDEF FPC}
  VeltorixLibrary = 'veltorix';           { libveltorix.so }
  {$ELSE}
  VeltorixLibrary = 'libveltorix.so';
  {$ENDIF}
{$ENDIF}

  { A buffer of this many bytes holds any string of any dictionary. }
  VELTORIX_STRING_MAX = 521;

  { Result codes; the same values serve as the load status. }
  ZEVTAB_OK = 0;
  ZEVTAB_FILE_NOT_OPENED = 2;
  ZEVTAB_FILE_READ_ERROR = 6;
  ZEVTAB_TABLE_NOT_FOUND = 12;
  ZEVTAB_OUT_OF_MEMORY = 14;
  ZEVTAB_BAD_ARGUMENT = 15;
  ZEVTAB_DIGEST_MISMATCH = 18;
  ZEVTAB_LINE_TOO_LONG = 20;
  ZEVTAB_NO_RECORD = 255;

{ Results, the status, lengths and counts are 16-bit (Word). Position and
  Length are 32-bit slots of which the library reads the low 16 bits. Names
  (Table, Code, Qualifier1, Qualifier2) are trimmed in place. }
function ZEVTAB_VersionTables(out Status: Word; Version, Checksum: PAnsiChar;
  out TableCount: Word): Word; stdcall; external VeltorixLibrary;
function ZEVTAB_InfosSurTable(out Status: Word; Table, TableDescription,
  FieldDescription: PAnsiChar; out RecordCount, LargestRecordSize: Word): Word;
  stdcall; external VeltorixLibrary;
function ZEVTAB_LectureLibelle(out Status: Word; Table, Code, Qualifier1,
  Qualifier2: PAnsiChar; out LabelLength: Word; LabelText: PAnsiChar): Word;
  stdcall; external VeltorixLibrary;
function ZEVTAB_LectureEnregistrement(out Status: Word; Table: PAnsiChar;
  Position: LongWord; Code, Qualifier1, Qualifier2: PAnsiChar;
  out LabelLength: Word; LabelText: PAnsiChar): Word; stdcall;
  external VeltorixLibrary;
function ZEVTAB_ISO8859EnEditable(Source: PAnsiChar; Length: LongWord;
  Destination: PAnsiChar): Word; stdcall; external VeltorixLibrary;

type
  { A result the call cannot answer with: Code is the library's result. }
  EVeltorixError = class(Exception)
  private
    FCode: Word;
  public
    constructor CreateCode(ACode: Word; const Msg: string);
    property Code: Word read FCode;
  end;

  { The dictionary has no table of that name (result 12). }
  EVeltorixTableNotFound = class(EVeltorixError);

{ The label of a code; empty when the table has no such record.
  EVeltorixTableNotFound for an unknown table, EVeltorixError for the
  library's 14 (out of memory while loading; a later call loads again) and 15,
  and with Code 15 for a name that holds a NUL (the library would see only
  the part before it). }
function VeltorixLabel(const Table, Code: AnsiString; const Q1: AnsiString = '';
  const Q2: AnsiString = ''): AnsiString;

{ 0 when the dictionary file was read and accepted, otherwise why the
  built-in copy answers (2, 6, 18 or 20). }
function VeltorixLoadStatus: Word;

implementation

type
  TVeltorixName = array of AnsiChar;
  TVeltorixBuffer = array[0..VELTORIX_STRING_MAX - 1] of AnsiChar;

constructor EVeltorixError.CreateCode(ACode: Word; const Msg: string);
begin
  inherited Create(Msg);
  FCode := ACode;
end;

procedure RaiseResult(Result: Word; const Table: AnsiString);
begin
  case Result of
    ZEVTAB_TABLE_NOT_FOUND:
      raise EVeltorixTableNotFound.CreateCode(Result,
        Format('the dictionary has no table "%s"', [Table]));
    ZEVTAB_OUT_OF_MEMORY:
      raise EVeltorixError.CreateCode(Result,
        'out of memory loading the dictionary or indexing a table; try again');
    ZEVTAB_BAD_ARGUMENT:
      raise EVeltorixError.CreateCode(Result, 'the library refused an argument (result 15)');
  else
    raise EVeltorixError.CreateCode(Result,
      Format('the library returned the unexpected result %d', [Result]));
  end;
end;

{ A writable NUL-terminated copy of a name, for the library to trim. }
function CopyName(const S: AnsiString; const What: string): TVeltorixName;
begin
  if Pos(#0, S) > 0 then
    raise EVeltorixError.CreateCode(ZEVTAB_BAD_ARGUMENT,
      Format('the %s holds a NUL character', [What]));
  Result := nil;
  SetLength(Result, Length(S) + 1);
  if Length(S) > 0 then
    Move(S[1], Result[0], Length(S));
  Result[Length(S)] := #0;
end;

function VeltorixLabel(const Table, Code: AnsiString; const Q1: AnsiString;
  const Q2: AnsiString): AnsiString;
var
  T, C, A, B: TVeltorixName;
  Status, Len, R: Word;
  Buffer: TVeltorixBuffer;
begin
  T := CopyName(Table, 'table');
  C := CopyName(Code, 'code');
  A := CopyName(Q1, 'first qualifier');
  B := CopyName(Q2, 'second qualifier');
  R := ZEVTAB_LectureLibelle(Status, @T[0], @C[0], @A[0], @B[0], Len, @Buffer[0]);
  case R of
    ZEVTAB_OK: SetString(Result, PAnsiChar(@Buffer[0]), Len);
    ZEVTAB_NO_RECORD: Result := '';
  else
    RaiseResult(R, Table);
  end;
end;

function VeltorixLoadStatus: Word;
var
  Status, Count, R: Word;
  Version, Checksum: TVeltorixBuffer;
begin
  Version[0] := #0;
  Checksum[0] := #0;
  R := ZEVTAB_VersionTables(Status, @Version[0], @Checksum[0], Count);
  if R <> ZEVTAB_OK then
    RaiseResult(R, '');
  Result := Status;
end;

end.
