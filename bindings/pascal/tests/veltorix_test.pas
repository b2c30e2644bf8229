{ The Pascal unit against the library's built-in dictionary: a self-checking
  program (exit status 0 when every case passes). Run it through
  tests/isolated.sh, so that no dictionary file on the machine answers;
  VELTORIX_LIBRARY names the library it should have loaded. }
program veltorix_test;

{$IFDEF FPC}{$MODE DELPHI}{$H+}{$ENDIF}

uses
  SysUtils, veltorix;

const
  TableWithSpaces = 'G09  ';

var
  Failures: Integer = 0;

procedure Check(Ok: Boolean; const Name: string);
begin
  if Ok then
    WriteLn('ok    ', Name)
  else begin
    Inc(Failures);
    WriteLn('FAIL  ', Name);
  end;
end;

procedure CheckLabel(const Table, Code, Q1: AnsiString; const Expected: AnsiString);
var
  Got: AnsiString;
begin
  Got := VeltorixLabel(Table, Code, Q1);
  Check(Got = Expected, Format('VeltorixLabel(''%s'', ''%s'', ''%s'')', [Table, Code, Q1]));
  if Got <> Expected then
    WriteLn('      expected ''', Expected, ''', got ''', Got, '''');
end;

{ The error VeltorixLabel raises for these arguments, as its class and
  code; '' when it raises none. }
function Raised(const Table, Code: AnsiString): string;
begin
  Result := '';
  try
    VeltorixLabel(Table, Code);
  except
    on X: EVeltorixError do
      Result := Format('%s %d', [X.ClassName, X.Code]);
  end;
end;

procedure CheckRawCalls;
var
  Status, Count, Largest, Len: Word;
  Table: array[0..7] of AnsiChar;
  Description, Field, Code, Q1, Q2, Lab: array[0..VELTORIX_STRING_MAX - 1] of AnsiChar;
  Source: array[0..3] of AnsiChar;
  Editable: array[0..4] of AnsiChar;
begin
  StrPCopy(Table, 'G09 ');
  Check((ZEVTAB_InfosSurTable(Status, Table, Description, Field, Count, Largest) = 0)
    and (Count = 118) and (Largest = 44) and (StrPas(Table) = 'G09')
    and (StrPas(Description) = 'Codes d'#$E9'partements'),
    'ZEVTAB_InfosSurTable G09: 118 records, largest 44, the name trimmed in place');
  Check((ZEVTAB_LectureEnregistrement(Status, Table, 2, Code, Q1, Q2, Len, Lab) = 0)
    and (StrPas(Code) = '01') and (StrPas(Lab) = 'Ain (01)') and (Len = 8),
    'ZEVTAB_LectureEnregistrement G09 2: 01, Ain (01)');
  Check(ZEVTAB_LectureEnregistrement(Status, Table, $10002, Code, Q1, Q2, Len, Lab) = 0,
    'ZEVTAB_LectureEnregistrement: only the low 16 bits of the position count');
  Source[0] := #$D9; Source[1] := #$DA; Source[2] := #$DB; Source[3] := #$DC;
  Check((ZEVTAB_ISO8859EnEditable(Source, 4, Editable) = 0) and (Editable[0] = #$DA)
    and (Editable[1] = #$DB) and (Editable[2] = #$DC) and (Editable[3] = #$DC)
    and (Editable[4] = #0), 'ZEVTAB_ISO8859EnEditable D9 DA DB DC');
end;

procedure CheckLoadedLibrary;
var
  Maps: TextFile;
  Line, Expected, Found: string;
begin
  Expected := GetEnvironmentVariable('VELTORIX_LIBRARY');
  if (Expected = '') or not FileExists('/proc/self/maps') then
    Exit;
  Found := '';
  AssignFile(Maps, '/proc/self/maps');
  Reset(Maps);
  while not Eof(Maps) do begin
    ReadLn(Maps, Line);
    if Pos('libveltorix', Line) > 0 then
      Found := Copy(Line, Pos('/', Line), Length(Line));
  end;
  CloseFile(Maps);
  Check(Found = Expected, 'the library under test is the one loaded (' + Found + ')');
end;

var
  T, C: AnsiString;
begin
  CheckLabel('G09', '75', '', 'Paris (75)');
  CheckLabel('G09   ', '75 ', '', 'Paris (75)');
  CheckLabel('G09', ' 75', '', '');
  CheckLabel('G09', '76x', '', '');
  CheckLabel('G102', '30', '3', 'Zone B');
  CheckLabel('G102', '30', '1', 'Zone C');
  CheckLabel('G102', '30', '', '');
  CheckLabel('G102', '99', 'anything', 'Non d'#$E9'finie');
  CheckLabel('G100', '75', '', 'Psychiatrie de l'#$92'enfant et de l''adolescent');

  { T shares the constant's memory: trimming it in place would change both. }
  T := TableWithSpaces;
  C := '75 ';
  Check((VeltorixLabel(T, C) = 'Paris (75)') and (T = 'G09  ') and (C = '75 ')
    and (TableWithSpaces = 'G09  ') and (StrLen(PAnsiChar(T)) = 5),
    'VeltorixLabel leaves the caller''s strings as they were');

  Check(Raised('G10', '75') = 'EVeltorixTableNotFound 12', 'G10: EVeltorixTableNotFound');
  Check(Raised('g09', '75') = 'EVeltorixTableNotFound 12', 'g09: EVeltorixTableNotFound');
  Check(Raised('G09'#0, '75') = 'EVeltorixError 15', 'a NUL in the table: EVeltorixError 15');
  Check(Raised('G09', '7'#0'5') = 'EVeltorixError 15', 'a NUL in the code: EVeltorixError 15');
  Check(VeltorixLoadStatus = ZEVTAB_FILE_NOT_OPENED, 'VeltorixLoadStatus: the built-in text answers');

  CheckRawCalls;
  CheckLoadedLibrary;

  if Failures = 0 then
    WriteLn('every case passed')
  else begin
    WriteLn(Failures, ' case(s) failed');
    Halt(1);
  end;
end.
