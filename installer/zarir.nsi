; The setup program of Zarir, built by scripts/package with makensis.
;
; It installs the tracer, its compiled help, the uninstaller and an
; uninstall script into a folder the user may change, adds a Start-menu
; shortcut, the App Paths entry through which the tracer's Help command
; finds Zarir.chm, and an entry in the system's list of installed programs
; that runs the uninstaller on the script.
;
; The script is written from what this run actually made, in the
; uninstaller's language, full paths only: every file, the folders and
; registry keys that did not exist before (innermost first, so each is empty
; when its line comes), the registry values, the shortcut. What existed
; before stays when the uninstaller runs. Run again over its own earlier
; installation, the setup keeps the folders and keys that one made in the
; new script. (The script cannot name a key's default value: the App Paths
; key's one goes with the key, when the setup made the key.)
;
; makensis is given (with -D):
;   VERSION        the program version, e.g. 2.20
;   OUTFILE        the setup program to write
;   TRACE_EXE      the tracer program
;   HELP_CHM       the compiled help
;   UNINSTALL_EXE  the uninstaller

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "TextFunc.nsh"

!define PRODUCT "Zarir"
!define PUBLISHER "Brellwick"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\DAVivaz.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zarir"
!define SCRIPT_NAME "uninstall.txt"
; The uninstaller reads paths in buffers of 260 bytes; the longest one the
; script holds is the folder, a backslash and "uninstall.txt".
!define FOLDER_MAX 240

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION} Setup"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles

Var folder_problem  ; why the chosen folder cannot be used, or empty
Var list            ; handle of the list file being written

; Ends the setup (exit code 2) when $INSTDIR cannot be used, saying why
; unless silent.
!macro refuse_unusable_folder
  Call check_folder
  ${If} $folder_problem != ""
    MessageBox MB_ICONSTOP|MB_OK "$folder_problem" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

; The folder the command line $0 gives with "/D=" (the rest of the line,
; or up to the closing quote when the argument is quoted) into $1, or empty.
Function folder_argument
  StrCpy $1 ""
  StrLen $2 $0
  StrCpy $3 0
  ${DoWhile} $3 < $2
    StrCpy $4 $0 4 $3
    ${If} $4 == " /D="
    ${OrIf} $4 == '"/D='
      IntOp $5 $3 + 4
      StrCpy $1 $0 "" $5
      ${If} $4 == '"/D='
        ; Up to the closing quote.
        StrCpy $6 0
        StrLen $7 $1
        ${DoWhile} $6 < $7
          StrCpy $8 $1 1 $6
          ${If} $8 == '"'
            ${Break}
          ${EndIf}
          IntOp $6 $6 + 1
        ${Loop}
        StrCpy $1 $1 $6
      ${EndIf}
      ${Break}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
FunctionEnd

Function .onInit
  SetShellVarContext all
  SetRegView 64
  ; The folder given with "/D=" is used as given, or refused. NSIS itself
  ; passes over a folder it finds unusable (not a full path) and one given
  ; in quotes (as Wine's launcher quotes an argument with spaces) for the
  ; default folder, though the user asked for another. NSIS takes "/D="
  ; out of its own copy of the command line, so the system's is read.
  System::Call 'kernel32::GetCommandLineW() w .r0'
  Call folder_argument
  ${If} $1 != ""
    StrCpy $INSTDIR $1
    !insertmacro refuse_unusable_folder
  ${EndIf}
FunctionEnd

; Sets $folder_problem for $INSTDIR: empty when the folder can be used. The
; uninstaller works with full paths in the ANSI code page, so a folder that
; is not a full path, that the code page cannot write, or that is too long
; for its buffers would be left behind (or worse) when it runs.
Function check_folder
  StrCpy $folder_problem ""
  StrLen $0 $INSTDIR
  StrCpy $1 $INSTDIR 2 1
  StrCpy $2 $INSTDIR 2
  ${If} $1 != ":\"
  ${AndIf} $2 != "\\"
    StrCpy $folder_problem "The folder must be a full path, such as C:\Programs\Zarir."
  ${ElseIf} $0 > ${FOLDER_MAX}
    StrCpy $folder_problem "The folder's path must not be longer than ${FOLDER_MAX} characters."
  ${Else}
    ; WC_NO_BEST_FIT_CHARS: a character the code page lacks sets the flag
    ; instead of being replaced by a look-alike.
    StrCpy $3 0
    System::Call 'kernel32::WideCharToMultiByte(i 0, i 0x400, w "$INSTDIR", i -1, m .r4, i ${NSIS_MAX_STRLEN}, p 0, *i 0 r3)'
    ${If} $3 != 0
      StrCpy $folder_problem "The folder's name has characters that the system's code page cannot write."
    ${EndIf}
  ${EndIf}
FunctionEnd


Function .onVerifyInstDir
  Call check_folder
  ${If} $folder_problem != ""
    Abort
  ${EndIf}
FunctionEnd

; True when the path (or key path) a is b or a folder above it, by whole
; names, letters compared without regard to case. For LogicLib:
; ${If} a is_at_or_above b.
Function is_at_or_above
  Exch $1  ; b
  Exch
  Exch $0  ; a
  Push $2
  Push $3
  StrCpy $2 0
  StrLen $3 $0
  ${If} $3 > 0
    StrCpy $3 $1 $3
    ${If} $3 == $0
      StrLen $3 $0
      StrCpy $3 $1 1 $3
      ${If} $3 == ""
      ${OrIf} $3 == "\"
        StrCpy $2 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  StrCpy $0 $2
  Pop $3
  Pop $2
  Exch $0
  Exch
  Pop $1
FunctionEnd
!macro _is_at_or_above _a _b _t _f
  !insertmacro _LOGICLIB_TEMP
  Push `${_a}`
  Push `${_b}`
  Call is_at_or_above
  Pop $_LOGICLIB_TEMP
  StrCmp $_LOGICLIB_TEMP 1 `${_t}` `${_f}`
!macroend

; Appends to the open list file (UTF-16, so any name survives) the folders
; that are missing on the way to the folder on the stack, innermost first.
Function list_missing_folders
  Exch $R0
  ${DoWhile} $R0 != ""
    ${If} ${FileExists} "$R0\*.*"
      ${Break}
    ${EndIf}
    FileWriteUTF16LE $list "dir:$R0$\r$\n"
    ${GetParent} $R0 $R0
  ${Loop}
  Pop $R0
FunctionEnd

; The same for the keys under HKLM missing on the way to the key on the
; stack, each written as "key:HKLM\key\" (an ending backslash names the key).
Function list_missing_keys
  Exch $R0
  Push $R1
  ${DoWhile} $R0 != ""
    ClearErrors
    EnumRegKey $R1 HKLM $R0 0
    ${IfNot} ${Errors}
      ${Break}
    ${EndIf}
    FileWriteUTF16LE $list "key:HKLM\$R0\$\r$\n"
    ${GetParent} $R0 $R0
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd

; Opens the list file named on the stack for writing.
!macro start_list name
  FileOpen $list "$PLUGINSDIR\${name}" w
!macroend
!macro end_list
  FileClose $list
!macroend

; Copies the list file named on the stack into the script ($R9), in the
; code page the uninstaller reads.
Function copy_list
  Exch $R0
  Push $R1
  Push $R2
  FileOpen $R1 "$PLUGINSDIR\$R0" r
  ${Do}
    ClearErrors
    FileReadUTF16LE $R1 $R2
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    FileWrite $R9 $R2
  ${Loop}
  FileClose $R1
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section "Zarir"
  SetShellVarContext all
  SetRegView 64
  ; A silent setup is given its folder on the command line, unchecked so far.
  !insertmacro refuse_unusable_folder
  ; One form of the folder throughout, the one the uninstaller acts on:
  ; full, tidied by the system, without an ending backslash.
  ; (NSIS's GetFullPathName wants the folder to exist already.)
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
  ${If} $1 > 0
  ${AndIf} $1 < ${NSIS_MAX_STRLEN}
    StrCpy $INSTDIR $0
  ${EndIf}
  ; A root keeps its backslash, which is part of its name.
  StrCpy $0 $INSTDIR "" -1
  StrLen $1 $INSTDIR
  ${If} $0 == "\"
  ${AndIf} $1 > 3
    StrCpy $INSTDIR $INSTDIR -1
  ${EndIf}
  !insertmacro refuse_unusable_folder
  InitPluginsDir

  ; Installed over an earlier installation, the folders and keys that one
  ; made are still to go when this one is removed.
  !insertmacro start_list "earlier-folders.txt"
  FileOpen $R8 "$PLUGINSDIR\earlier-keys.txt" w
  ClearErrors
  FileOpen $R7 "$INSTDIR\${SCRIPT_NAME}" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R7 $R0
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $R0 $R0
      StrCpy $R1 $R0 4
      StrCpy $R2 $R0 "" -1
      ; Only what this setup itself would have made: the folder, the
      ; Start-menu folder or folders above them, and the keys on the way
      ; to its own two.
      StrCpy $R3 $R0 "" 4
      StrCpy $R4 $R0 "" 9
      StrCpy $R4 $R4 -1
      ${If} $R1 == "dir:"
        ${If} "$R3" is_at_or_above "$INSTDIR"
        ${OrIf} "$R3" is_at_or_above "$SMPROGRAMS"
          FileWriteUTF16LE $list "$R0$\r$\n"
        ${EndIf}
      ${ElseIf} $R1 == "key:"
      ${AndIf} $R2 == "\"
        StrCpy $R5 $R0 9
        ${If} $R5 == "key:HKLM\"
          ${If} "$R4" is_at_or_above "${APP_PATHS_KEY}"
          ${OrIf} "$R4" is_at_or_above "${UNINSTALL_KEY}"
            FileWriteUTF16LE $R8 "$R0$\r$\n"
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $R7
  ${EndIf}
  FileClose $R8
  !insertmacro end_list

  ; What is missing is noted before anything is made.
  !insertmacro start_list "folders.txt"
  Push $INSTDIR
  Call list_missing_folders
  !insertmacro end_list
  !insertmacro start_list "menu.txt"
  Push $SMPROGRAMS
  Call list_missing_folders
  !insertmacro end_list

  SetOutPath $INSTDIR
  File "/oname=trace.exe" "${TRACE_EXE}"
  File "/oname=Zarir.chm" "${HELP_CHM}"
  File "/oname=uninstall.exe" "${UNINSTALL_EXE}"

  ${IfNot} ${FileExists} "$SMPROGRAMS\*.*"
    CreateDirectory $SMPROGRAMS
  ${EndIf}
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\trace.exe" "" "$INSTDIR\trace.exe" 0

  ; The tracer's Help command reads the folder from the value "Path" and
  ; appends "\Zarir.chm"; the default value is the program itself.
  !insertmacro start_list "apppaths.txt"
  Push "${APP_PATHS_KEY}"
  Call list_missing_keys
  !insertmacro end_list
  WriteRegStr HKLM "${APP_PATHS_KEY}" "" "$INSTDIR\trace.exe"
  WriteRegStr HKLM "${APP_PATHS_KEY}" "Path" "$INSTDIR"

  !insertmacro start_list "programs.txt"
  Push "${UNINSTALL_KEY}"
  Call list_missing_keys
  !insertmacro end_list
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trace.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" \
    '"$INSTDIR\uninstall.exe" "$INSTDIR\${SCRIPT_NAME}"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The script, in the order the uninstaller must work: the shortcut and the
  ; files, then the folders they were in (the last made first), then the
  ; values, then the keys that held them (the last made first). The
  ; uninstaller and its folder are on the way to the running program: it
  ; hands them to its temporary copy, which removes them after it has ended.
  FileOpen $R9 "$INSTDIR\${SCRIPT_NAME}" w
  FileWrite $R9 "link:$SMPROGRAMS\${PRODUCT}.lnk$\r$\n"
  FileWrite $R9 "file:$INSTDIR\trace.exe$\r$\n"
  FileWrite $R9 "file:$INSTDIR\Zarir.chm$\r$\n"
  FileWrite $R9 "file:$INSTDIR\${SCRIPT_NAME}$\r$\n"
  FileWrite $R9 "file:$INSTDIR\uninstall.exe$\r$\n"
  Push "menu.txt"
  Call copy_list
  Push "folders.txt"
  Call copy_list
  Push "earlier-folders.txt"
  Call copy_list
  FileWrite $R9 "key:HKLM\${APP_PATHS_KEY}\Path$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\DisplayName$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\DisplayVersion$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\Publisher$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\DisplayIcon$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\InstallLocation$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\UninstallString$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\NoModify$\r$\n"
  FileWrite $R9 "key:HKLM\${UNINSTALL_KEY}\NoRepair$\r$\n"
  Push "programs.txt"
  Call copy_list
  Push "apppaths.txt"
  Call copy_list
  Push "earlier-keys.txt"
  Call copy_list
  FileClose $R9
SectionEnd
