; The per-user setup program: no administrator rights, installs into %LOCALAPPDATA%\Programs\<product>.
; package.py supplies every value below with -D from the build (version, identifier, publisher, runtime link),
; so nothing here repeats them.
;
; Switches: /S silent; /D=<folder> another install folder (last on the line, as NSIS wants).
; Uninstaller switches: /S silent; /DELETEDATA also removes the web-view data folder (cookies, sign-ins), which is
; kept otherwise; interactively a box on the uninstaller's first page does the same.

!ifndef VERSION | VERSION4 | IDENTIFIER | PRODUCT | PUBLISHER | DESCRIPTION | RUNTIME_URL | PAYLOAD | OUTFILE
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
; The vendor's documented test for an installed web-view runtime: a non-empty `pv` other than 0.0.0.0 under this
; client key, per machine (32-bit view on 64-bit systems) or per user.
!define RUNTIME_CLIENT_KEY "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WINDOW_CLASS "NolvaWindow"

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

; Asks every window of a running copy to close and waits up to five seconds for them to go; the caller still
; checks that the program file can be replaced or removed.
!macro CLOSE_RUNNING un
Function ${un}CloseRunning
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${WINDOW_CLASS}"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} $1 == 0
      DetailPrint "Asking the running ${PRODUCT} to close"
    ${EndIf}
    SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=1000
    Sleep 250
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 20
  Pop $1
  Pop $0
FunctionEnd

; Waits until the program file may be written (no running copy holds it); tells the user otherwise.
Function ${un}WaitForProgramFile
  ${Do}
    Call ${un}CloseRunning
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
    SetErrorLevel 5
    Abort "${PRODUCT} is still running."
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

Function .onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Function RuntimeInstalled
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${RUNTIME_CLIENT_KEY}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${RUNTIME_CLIENT_KEY}" "pv"
  ${EndIf}
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ${If} ${RunningX64}
      ; Some installs write the per-machine key into the 64-bit view too.
      ReadRegStr $0 HKLM "SOFTWARE\${RUNTIME_CLIENT_KEY}" "pv"
    ${EndIf}
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${RUNTIME_URL}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call RuntimeInstalled
  Pop $0
  ${If} $0 == ""
    DetailPrint "No WebView2 runtime found; ${PRODUCT} needs it: ${RUNTIME_URL}"
    MessageBox MB_YESNO|MB_ICONINFORMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not \
found on this computer.$\r$\n$\r$\nDownload it from:$\r$\n${RUNTIME_URL}$\r$\n$\r$\nOpen that page now?" \
        /SD IDNO IDNO runtime_done
    ExecShell "open" "${RUNTIME_URL}"
    runtime_done:
  ${EndIf}
SectionEnd

Section "un.${PRODUCT}" SecUnProgram
  SectionIn RO
  Call un.WaitForProgramFile
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\nolva.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Also delete my ${PRODUCT} data (sign-ins, cookies, site data)" SecUnData
  ; The identifier is checked at configure time (lower-case reverse-domain), so this is one folder, never a
  ; parent of anything else.
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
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
