; The per-user setup program: no administrator rights, installs into %LOCALAPPDATA%\Programs\<product>.
; package.py supplies every value below with -D from the build (version, identifier, publisher, runtime link),
; so nothing here repeats them.
;
; Switches: /S silent; /D=<folder> another install folder (last on the line, unquoted, as NSIS wants);
; /ALLOWDOWNGRADE installs over a newer version; /REQUIRERUNTIME fails (code 8) when no web-view runtime is found;
; /LOG=<file> writes what the setup decided to that file.
; Uninstaller switches: /S silent; /DELETEDATA also removes the web-view data folder (cookies, sign-ins), which is
; kept otherwise; interactively a box on the uninstaller's first page does the same. _?=<folder> (last) makes it
; run in place, so that whoever started it waits for the removal and gets its exit code.
;
; Exit codes, the README's IT section lists them too: 0 done, 1 cancelled by the user, 2 failed, 5 a running
; Nolva in this folder did not end within 30 s, 6 a newer version is installed, 7 a per-machine install exists,
; 8 no runtime and /REQUIRERUNTIME, 9 a quoted /D, 10 /D names another folder than the existing install.

!ifndef VERSION | VERSION4 | IDENTIFIER | PRODUCT | PUBLISHER | DESCRIPTION | RUNTIME_URL | ABOUT_URL | PAYLOAD \
    | OUTFILE
  !error "package.py defines the product's values; run it instead of makensis"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; Stored file times would make two builds of one commit differ.
SetDateSave off
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true
!ifdef UNINSTALL_SIGN_COMMAND
  ; Signs the uninstaller before it is packed into the setup program.
  !uninstfinalize '${UNINSTALL_SIGN_COMMAND}' = 0
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUNTIME_STATE_KEY "Software\Microsoft\EdgeUpdate\ClientState"
!define RUNTIME_CLIENTS_KEY "Software\Microsoft\EdgeUpdate\Clients"
!define RUNTIME_MODULE "EBWebView\x64\EmbeddedBrowserWebView.dll"
!define WINDOW_CLASS "NolvaWindow"
; How long a running copy gets to end after it was asked to close.
!define CLOSE_LIMIT_MS 30000
!define EXIT_RUNNING 5
!define EXIT_NEWER 6
!define EXIT_MACHINE 7
!define EXIT_NO_RUNTIME 8
!define EXIT_QUOTED_FOLDER 9
!define EXIT_OTHER_FOLDER 10
; Written by the per-machine package; its presence means the MSI's copy is installed.
!define MACHINE_KEY "Software\${IDENTIFIER}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "x64.nsh"
!include "WordFunc.nsh"
!include "StrFunc.nsh"
${StrStr}

!define MUI_ICON "${PAYLOAD}\nolva.ico"
!define MUI_UNICON "${PAYLOAD}\nolva.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\nolva.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_UNCOMPONENTSPAGE_TEXT_TOP "${PRODUCT} will be removed from this computer. Your sign-ins, cookies and \
site data are kept unless you tick the box below."

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var LogHandle

; A line for the details view and, when /LOG= was given, for the log file.
!macro LOG text
  DetailPrint "${text}"
  ${If} $LogHandle != ""
    FileWriteUTF16LE $LogHandle "${text}$\r$\n"
  ${EndIf}
!macroend

; Says why the setup stops, to the user or (silent) to the log, and ends with the given exit code.
!macro FAIL code text
  !insertmacro LOG "${text}"
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel ${code}
  Abort "${text}"
!macroend

!macro CLOSE_RUNNING un
; Asks the windows of copies running from $INSTDIR (and only those: a copy elsewhere, such as the per-machine
; one, is left alone) to close, and waits for their processes to end, up to CLOSE_LIMIT_MS in all. Pushes 1 when
; none is left, 0 otherwise.
Function ${un}CloseOwnCopies
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  System::Call 'kernel32::GetTickCount() i .r5'
  StrCpy $0 0
  StrCpy $4 1
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}" "" 0 $0
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x101000, i 0, i r1) p .r2'
    ${If} $2 P<> 0
      StrCpy $3 ""
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN})'
      ${If} $3 == "$INSTDIR\nolva.exe"
        ${If} $4 == 1
          DetailPrint "Asking the running ${PRODUCT} to close"
        ${EndIf}
        System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
        System::Call 'kernel32::GetTickCount() i .r1'
        IntOp $1 $1 - $5
        IntOp $1 ${CLOSE_LIMIT_MS} - $1
        ${If} $1 < 0
          StrCpy $1 0
        ${EndIf}
        System::Call 'kernel32::WaitForSingleObject(p r2, i r1) i .r1'
        System::Call 'kernel32::CloseHandle(p r2)'
        ${If} $1 != 0
          StrCpy $4 0
          ${Break}
        ${EndIf}
        ; That window is gone: look again from the first.
        StrCpy $0 0
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
  ${Loop}
  StrCpy $0 $4
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Closes this folder's running copies and checks that the program file may be written; asks the user to retry
; when it may not, and (silent) ends with EXIT_RUNNING.
Function ${un}WaitForProgramFile
  ${Do}
    Call ${un}CloseOwnCopies
    Pop $0
    ClearErrors
    ${IfNot} ${FileExists} "$INSTDIR\nolva.exe"
      ${Break}
    ${EndIf}
    FileOpen $0 "$INSTDIR\nolva.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running. Close it, then choose Retry." \
        /SD IDCANCEL IDRETRY retry
    SetErrorLevel ${EXIT_RUNNING}
    Abort "${PRODUCT} is still running."
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

; Whether the folder of the existing per-user install is $INSTDIR, compared without a trailing backslash.
!macro SAME_FOLDER a b result
  Push $R8
  Push $R9
  StrCpy $R8 "${a}"
  StrCpy $R9 "${b}"
  ${If} "$R8" != ""
    StrCpy ${result} "$R8" "" -1
    ${If} ${result} == "\"
      StrCpy $R8 "$R8" -1
    ${EndIf}
  ${EndIf}
  ${If} "$R9" != ""
    StrCpy ${result} "$R9" "" -1
    ${If} ${result} == "\"
      StrCpy $R9 "$R9" -1
    ${EndIf}
  ${EndIf}
  ${If} "$R8" == "$R9"
    StrCpy ${result} 1
  ${Else}
    StrCpy ${result} 0
  ${EndIf}
  Pop $R9
  Pop $R8
!macroend

Function .onInit
  SetShellVarContext current
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $1
  ${IfNot} ${Errors}
    ; winget passes /LOG="<path>": the quotes are not part of the name.
    StrCpy $2 $1 1
    ${If} $2 == '"'
      StrCpy $1 $1 "" 1
      StrCpy $2 $1 "" -1
      ${If} $2 == '"'
        StrCpy $1 $1 -1
      ${EndIf}
    ${EndIf}
    FileOpen $LogHandle "$1" w
    ${If} ${Errors}
      StrCpy $LogHandle ""
    ${Else}
      FileWriteUTF16LE /BOM $LogHandle "${PRODUCT} ${VERSION} setup$\r$\n"
    ${EndIf}
  ${EndIf}

  ; NSIS takes /D= only unquoted and ignores a quoted one; installing into the default folder instead would be
  ; a surprise. /D= never reaches $CMDLINE, so the process's own command line is read.
  System::Call 'kernel32::GetCommandLineW() w .r1'
  ${StrStr} $2 $1 ' /D="'
  ${StrStr} $3 $1 ' "/D='
  ${If} $2 != ""
  ${OrIf} $3 != ""
    !insertmacro FAIL ${EXIT_QUOTED_FOLDER} "/D= takes the folder unquoted and last on the command line, even with \
spaces: /D=C:\Some Folder"
  ${EndIf}
  !insertmacro LOG "Install folder: $INSTDIR"

  ; The per-machine package's copy: a second, per-user copy would share its data folder and its name in
  ; Installed apps.
  ClearErrors
  EnumRegValue $1 HKLM "${MACHINE_KEY}" 0
  ${IfNot} ${Errors}
  ${AndIf} $1 != ""
    ReadRegStr $1 HKLM "${MACHINE_KEY}" "InstallLocation"
    !insertmacro FAIL ${EXIT_MACHINE} "${PRODUCT} is already installed for all users of this computer$1. \
Use that copy, or have it removed first."
  ${EndIf}

  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
  ${AndIf} ${FileExists} "$1\uninstall.exe"
    !insertmacro SAME_FOLDER $1 $INSTDIR $2
    ${If} $2 != 1
      !insertmacro FAIL ${EXIT_OTHER_FOLDER} "${PRODUCT} is already installed in $1. Upgrade it there (leave out \
/D=), or remove it first."
    ${EndIf}
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $2 != ""
      ${VersionCompare} $2 "${VERSION}" $3
      ${If} $3 == 1
        ClearErrors
        ${GetOptions} $0 "/ALLOWDOWNGRADE" $3
        ${If} ${Errors}
          !insertmacro FAIL ${EXIT_NEWER} "${PRODUCT} $2, newer than this setup's ${VERSION}, is installed. \
Run the setup with /ALLOWDOWNGRADE to install ${VERSION} over it."
        ${EndIf}
        !insertmacro LOG "Replacing the newer ${PRODUCT} $2 (/ALLOWDOWNGRADE)"
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

Var RuntimeFound

; The program's own search: for each channel, its ClientState key's EBWebView (the version folder), then its
; Clients key's pv (the version; empty or 0.0.0.0 when uninstalled) under location (the folder of the version
; folders), per machine in the 32-bit view, then per user. A value counts only where the web-view module it
; leads to exists. Sets RuntimeFound to 1 or 0.
!macro RUNTIME_STATE root guid
  ReadRegStr $0 ${root} "${RUNTIME_STATE_KEY}\${guid}" "EBWebView"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${RUNTIME_MODULE}"
    StrCpy $RuntimeFound 1
  ${EndIf}
!macroend

!macro RUNTIME_CLIENTS root guid
  ReadRegStr $0 ${root} "${RUNTIME_CLIENTS_KEY}\${guid}" "pv"
  ReadRegStr $1 ${root} "${RUNTIME_CLIENTS_KEY}\${guid}" "location"
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
  ${AndIf} $1 != ""
  ${AndIf} ${FileExists} "$1\$0\${RUNTIME_MODULE}"
    StrCpy $RuntimeFound 1
  ${EndIf}
!macroend

!macro RUNTIME_CHANNEL guid
  !insertmacro RUNTIME_STATE HKLM "${guid}"
  !insertmacro RUNTIME_STATE HKCU "${guid}"
  !insertmacro RUNTIME_CLIENTS HKLM "${guid}"
  !insertmacro RUNTIME_CLIENTS HKCU "${guid}"
!macroend

Function FindRuntime
  Push $0
  Push $1
  StrCpy $RuntimeFound 0
  SetRegView 32
  !insertmacro RUNTIME_CHANNEL "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  !insertmacro RUNTIME_CHANNEL "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"
  !insertmacro RUNTIME_CHANNEL "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"
  !insertmacro RUNTIME_CHANNEL "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"
  !insertmacro RUNTIME_CHANNEL "{BE59E8FD-089A-411B-A3B0-051D9E417818}"
  SetRegView 64
  Pop $1
  Pop $0
FunctionEnd

; Before anything is installed: runs the bundled bootstrapper when the runtime is missing, and fails (silent
; installs with /REQUIRERUNTIME) when it is still missing.
Function EnsureRuntime
  Call FindRuntime
!ifdef RUNTIME_BOOTSTRAPPER
  ${If} $RuntimeFound == 0
    InitPluginsDir
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${RUNTIME_BOOTSTRAPPER}"
    !insertmacro LOG "Installing the WebView2 runtime"
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $0
    !insertmacro LOG "The runtime's installer ended with $0"
    Call FindRuntime
  ${EndIf}
!endif
  ${If} $RuntimeFound == 0
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REQUIRERUNTIME" $0
    ${IfNot} ${Errors}
      !insertmacro FAIL ${EXIT_NO_RUNTIME} "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not \
found: ${RUNTIME_URL}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  Call EnsureRuntime
  SetOutPath "$INSTDIR"
  Call WaitForProgramFile
  File "${PAYLOAD}\nolva.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\nolva.exe" "" "$INSTDIR\nolva.exe" 0 SW_SHOWNORMAL "" \
      "${DESCRIPTION}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\nolva.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; In place (_?=), so that the caller waits for the removal and gets its exit code; _?= must come last,
  ; unquoted.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  !insertmacro LOG "Installed ${PRODUCT} ${VERSION} in $INSTDIR"

  ${If} $RuntimeFound == 0
    !insertmacro LOG "No WebView2 runtime found; ${PRODUCT} needs it: ${RUNTIME_URL}"
    MessageBox MB_YESNO|MB_ICONINFORMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not \
found on this computer.$\r$\n$\r$\nDownload it from:$\r$\n${RUNTIME_URL}$\r$\n$\r$\nOpen that page now?" \
        /SD IDNO IDNO runtime_done
    ExecShell "open" "${RUNTIME_URL}"
    runtime_done:
  ${EndIf}
SectionEnd

Var OwnsEntry

Section "un.${PRODUCT}" SecUnProgram
  SectionIn RO
  Call un.WaitForProgramFile
  ; The entry and the shortcut belong to whichever folder the entry names: an older copy elsewhere leaves them.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  !insertmacro SAME_FOLDER $0 $INSTDIR $OwnsEntry
  ${If} $OwnsEntry == 1
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ${EndIf}
  Delete "$INSTDIR\nolva.exe"
  ${If} ${FileExists} "$INSTDIR\nolva.exe"
    SetErrorLevel 2
    Abort "Could not remove $INSTDIR\nolva.exe"
  ${EndIf}
  ${If} "$EXEPATH" == "$INSTDIR\uninstall.exe"
    ; Running in place: a running program can be renamed but not deleted, so it leaves the folder and is
    ; deleted at the next restart, like the copy NSIS itself would have made in the temporary folder.
    System::Call 'kernel32::GetTickCount() i .r1'
    CreateDirectory "$TEMP"
    Rename "$INSTDIR\uninstall.exe" "$TEMP\${IDENTIFIER}-uninstall-$1.exe"
    Delete /REBOOTOK "$TEMP\${IDENTIFIER}-uninstall-$1.exe"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
  ${EndIf}
  RMDir /REBOOTOK "$INSTDIR"
  ${If} $OwnsEntry == 1
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd

Section /o "un.Also delete my ${PRODUCT} data (sign-ins, cookies, site data)" SecUnData
  ; The per-machine copy uses the same data folder: removing it would sign the user out of that copy too.
  ClearErrors
  EnumRegValue $0 HKLM "${MACHINE_KEY}" 0
  ${IfNot} ${Errors}
  ${AndIf} $0 != ""
    DetailPrint "Keeping $LOCALAPPDATA\${IDENTIFIER}: the per-machine ${PRODUCT} uses it too"
  ${Else}
    ; The identifier is checked at configure time (lower-case reverse-domain), so this is one folder, never a
    ; parent of anything else.
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DELETEDATA" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecUnData} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
