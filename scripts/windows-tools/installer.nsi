; The Windows installer of Korvane, built by installer.sh from the zip's
; files. It installs for the user who runs it, without administrator rights,
; into %LOCALAPPDATA%\Programs\Korvane (an administrator may choose Program
; Files): the program, a Start menu entry, optionally a desktop shortcut and
; the folder on the user's PATH, and an uninstaller listed in the user's
; Uninstall key. The user's settings and log (%APPDATA%\Korvane,
; %LOCALAPPDATA%\Korvane) are never touched, unless the uninstaller is asked
; to remove them.
;
; Defined by installer.sh: VERSION, ICON, LISTS (the folder of install.nsh,
; uninstall.nsh and licences.txt), SIZE_KB, OUTFILE.
;
; Command line, besides /S (silent) and /D=FOLDER (last, unquoted):
;   /DESKTOP=yes|no  a desktop shortcut; /PATH=yes|no  the folder on PATH.
; Either, when not given, keeps what the installed copy had (else no).
; The uninstaller takes /S and /REMOVESETTINGS (the settings and log too);
; /UPGRADE is the installer's own: remove the program files only.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"
!define MAIN_WINDOW_CLASS "Korvane.MainForm"
!define PUBLISHER "The Korvane developers"

Name "Korvane"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvane"
; An upgrade goes where the installed copy is, unless /D= says otherwise.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Korvane ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Korvane"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Korvane ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

Var Installed        ; 1 when a copy is installed (an upgrade)
Var ProgramFilesRadio ; the place page's Program Files button
Var UpgradeOnly      ; the uninstaller's /UPGRADE

!define MUI_WELCOMEPAGE_TEXT "This installs Korvane ${VERSION} for you, into your own programs folder: no administrator rights are needed. It adds Korvane to the Start menu and to the list of installed apps, from which it can be removed again.$\r$\n$\r$\nAn installed Korvane keeps its settings (setup.ini) in %APPDATA%\Korvane and its run log in %LOCALAPPDATA%\Korvane. An upgrade keeps them; a running Korvane is asked to close first.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Licences"
!define MUI_PAGE_HEADER_SUBTEXT "The tools installed with Korvane are free software."
!define MUI_LICENSEPAGE_TEXT_TOP "The tools that come with Korvane and their licences:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These licences are installed with the tools, in the Licences folder."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LISTS}/licences.txt"
Page custom PlacePage PlacePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Korvane.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ---- Shared by the installer and the uninstaller (prefix "" or "un.").

; Asks a running Korvane to close (as its close box does, so it saves its
; settings) and waits until it has gone. Aborts when it stays or the user
; declines; silently, it closes it without asking.
!macro CLOSE_KORVANE PREFIX
Function ${PREFIX}CloseKorvane
  FindWindow $0 "${MAIN_WINDOW_CLASS}"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONINFORMATION "Korvane is running. OK closes it (it saves its settings as it always does) and goes on; Cancel stops here." /SD IDOK IDOK close
  Abort "Korvane is still running."
close:
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${MAIN_WINDOW_CLASS}"
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} $1 == 0
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
    ${If} $1 >= 80  ; 20 s: a run may be stopping its tools
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Korvane does not close. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
      Abort "Korvane is still running."
retry:
      StrCpy $1 0
    ${EndIf}
  ${Loop}
  ; The process may hold Korvane.exe a moment after its window has gone.
  ; (Opened to append, which would make a missing file: only when it is there.)
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\Korvane.exe"
    ClearErrors
    FileOpen $2 "$INSTDIR\Korvane.exe" a
    ${IfNot} ${Errors}
      FileClose $2
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
    ${If} $1 >= 40
      ${Break}
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_KORVANE ""
!insertmacro CLOSE_KORVANE "un."

; Reads the user's PATH into $0 and sets $R0 to "ok", "absent" or
; "unusable": a value longer than this installer's strings (or of another
; type) is never changed, since writing back a part of it would cut the
; user's PATH.
!macro READ_USER_PATH PREFIX
Function ${PREFIX}ReadUserPath
  StrCpy $R0 "ok"
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "Path"
  ${If} ${Errors}
    StrCpy $R0 "absent"
    StrCpy $R1 0
    ${Do}
      EnumRegValue $R2 HKCU "Environment" $R1
      ${If} $R2 == ""
        ${Break}
      ${EndIf}
      ${If} $R2 == "Path"
        StrCpy $R0 "unusable"
        ${Break}
      ${EndIf}
      IntOp $R1 $R1 + 1
    ${Loop}
    StrCpy $0 ""
  ${Else}
    StrLen $R1 $0
    IntOp $R2 ${NSIS_MAX_STRLEN} - 1
    ${If} $R1 >= $R2
      StrCpy $R0 "unusable"
    ${EndIf}
  ${EndIf}
  ${If} $R0 == "unusable"
    DetailPrint "The user's PATH is too long to change here; change $INSTDIR in it by hand."
  ${EndIf}
FunctionEnd

; Takes $INSTDIR out of the user's PATH (each entry that names it, with or
; without a final backslash, in any case); removes the value when no entry
; is left.
Function ${PREFIX}RemoveFromPath
  Call ${PREFIX}ReadUserPath
  ${If} $R0 != "ok"
    Return
  ${EndIf}
  StrLen $1 $0
  StrCpy $2 ""  ; the entries kept, joined
  StrCpy $9 0   ; how many were kept
  StrCpy $6 0   ; 1 once one was dropped
  StrCpy $3 0   ; where the current entry starts
  StrCpy $4 0   ; the position read
  ${Do}
    StrCpy $5 $0 1 $4
    ${If} $5 == ";"
    ${OrIf} $4 >= $1
      IntOp $7 $4 - $3
      StrCpy $8 $0 $7 $3
      ${If} $8 == "$INSTDIR"
      ${OrIf} $8 == "$INSTDIR\"
        StrCpy $6 1
      ${ElseIf} $9 == 0
        StrCpy $2 $8
        IntOp $9 $9 + 1
      ${Else}
        StrCpy $2 "$2;$8"
        IntOp $9 $9 + 1
      ${EndIf}
      IntOp $3 $4 + 1
    ${EndIf}
    ${If} $4 >= $1
      ${Break}
    ${EndIf}
    IntOp $4 $4 + 1
  ${Loop}
  ${If} $6 == 0
    Return
  ${EndIf}
  ${If} $9 == 0
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $2
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
!macroend
!insertmacro READ_USER_PATH ""
!insertmacro READ_USER_PATH "un."

; ---- The installer.

Section "Korvane and its Start menu entry" SecProgram
  SectionIn RO
  Call CloseKorvane
  ; An upgrade first removes the files the installed version put there (its
  ; own uninstaller knows them), so none that this version dropped stays;
  ; one into another folder (/D=) takes the old folder away and off PATH.
  ReadRegStr $R5 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R5 == ""
    StrCpy $R5 $INSTDIR
  ${EndIf}
  ${If} ${FileExists} "$R5\Uninstall.exe"
    ExecWait '"$R5\Uninstall.exe" /S /UPGRADE _?=$R5' $0
    ${If} $R5 != $INSTDIR
      Delete "$R5\Uninstall.exe"
      RMDir "$R5"
      StrCpy $R6 $INSTDIR
      StrCpy $INSTDIR $R5
      Call RemoveFromPath
      StrCpy $INSTDIR $R6
    ${EndIf}
  ${EndIf}
  !include "${LISTS}/install.nsh"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Korvane.lnk" "$INSTDIR\Korvane.exe" "" "$INSTDIR\Korvane.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Korvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Korvane.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Korvane.lnk" "$INSTDIR\Korvane.exe" "" "$INSTDIR\Korvane.exe" 0
SectionEnd

Section /o "Add the folder to PATH (for korvane-sync.exe)" SecPath
  Call RemoveFromPath  ; once, at the end
  Call ReadUserPath
  ${If} $R0 == "unusable"
    Return
  ${ElseIf} $0 == ""
    WriteRegExpandStr HKCU "Environment" "Path" "$INSTDIR"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" "$0;$INSTDIR"
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
SectionEnd

; What was chosen, for the next upgrade's defaults; and what an upgrade
; unchose goes.
Section "-Choices"
  ${If} ${SectionIsSelected} ${SecDesktop}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DesktopShortcut" 1
  ${Else}
    Delete "$DESKTOP\Korvane.lnk"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "DesktopShortcut" 0
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecPath}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "OnPath" 1
  ${Else}
    ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "OnPath"
    ${If} $0 == 1
      Call RemoveFromPath
    ${EndIf}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "OnPath" 0
  ${EndIf}
SectionEnd

; Selects SECTION from the command line's OPTION (yes or no), else from the
; installed copy's registry VALUE.
!macro CHOOSE SECTION OPTION VALUE
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "${VALUE}"
  ClearErrors
  ${GetOptions} $CMDLINE "${OPTION}" $1
  ${IfNot} ${Errors}
    StrCpy $0 0
    ${If} $1 == "yes"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  ${If} $0 == 1
    !insertmacro SelectSection ${SECTION}
  ${Else}
    !insertmacro UnselectSection ${SECTION}
  ${EndIf}
!macroend

Function .onInit
  StrCpy $Installed 0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $Installed 1
  ${EndIf}
  !insertmacro CHOOSE ${SecDesktop} "/DESKTOP=" "DesktopShortcut"
  !insertmacro CHOOSE ${SecPath} "/PATH=" "OnPath"
FunctionEnd

; Only for an administrator on a first install: the per-user folder or
; Program Files.
Function PlacePage
  ${If} $Installed == 1
    Abort
  ${EndIf}
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Where to install" "For you alone, or in Program Files."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "You run this setup as an administrator. Korvane can go into your own programs folder, as for any user, or into Program Files, which only administrators can change. The Start menu entry is yours either way."
  Pop $0
  ${NSD_CreateRadioButton} 0 34u 100% 12u "My own programs folder ($LOCALAPPDATA\Programs)"
  Pop $1
  ${NSD_CreateRadioButton} 0 50u 100% 12u "Program Files ($PROGRAMFILES64)"
  Pop $ProgramFilesRadio
  StrCpy $0 "$PROGRAMFILES64\Korvane"
  ${If} $INSTDIR == $0
    ${NSD_Check} $ProgramFilesRadio
  ${Else}
    ${NSD_Check} $1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function PlacePageLeave
  ${NSD_GetState} $ProgramFilesRadio $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $INSTDIR "$PROGRAMFILES64\Korvane"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Korvane"
  ${EndIf}
FunctionEnd

; ---- The uninstaller.

Section "un.Korvane" UnSecProgram
  SectionIn RO
  Call un.CloseKorvane
  !include "${LISTS}/uninstall.nsh"
  ${If} $UpgradeOnly == 1
    Return
  ${EndIf}
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Korvane.lnk"
  Delete "$DESKTOP\Korvane.lnk"
  Call un.RemoveFromPath
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.My settings and run log (setup.ini, logfile.txt)" UnSecSettings
  RMDir /r "$APPDATA\Korvane"
  RMDir /r "$LOCALAPPDATA\Korvane"
SectionEnd

Function un.onInit
  StrCpy $UpgradeOnly 0
  ClearErrors
  ${GetOptions} $CMDLINE "/UPGRADE" $0
  ${IfNot} ${Errors}
    StrCpy $UpgradeOnly 1
    Return
  ${EndIf}
  ClearErrors
  ${GetOptions} $CMDLINE "/REMOVESETTINGS" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecSettings}
  ${EndIf}
  ; A copy in Program Files needs an administrator to go.
  ClearErrors
  FileOpen $0 "$INSTDIR\.korvane-uninstall-probe" w
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "Korvane is installed in $INSTDIR, which only an administrator can change. Start the uninstaller as administrator." /SD IDOK
    Abort
  ${EndIf}
  FileClose $0
  Delete "$INSTDIR\.korvane-uninstall-probe"
FunctionEnd
