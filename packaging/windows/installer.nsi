; Tallyport's installer: per user, no administrator rights, under %LOCALAPPDATA%\Programs.
; makensis -INPUTCHARSET UTF8 -DVERSION=... -DSTAGE=<folder of the program's files> -DOUTFILE=...
;   -DFILES=<list> -DSETTINGS=<installer-settings.nsh of the build> -DSIZE_KB=<staged size>
;   -DART=<164x314 BMP for the Finish page> [-DSIGN=<command that signs the file it is given>]
; FILES is made from the staged folder: the uninstaller removes exactly those files and then
; the folders they left empty, so the user's data folder (%LOCALAPPDATA%\Ledgerbeam) and
; anything else a user put there stays.
Unicode true
Target amd64-unicode
ManifestDPIAware true

!include "MUI2.nsh"
!include "${SETTINGS}"

Name "Tallyport ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tallyport"
InstallDirRegKey HKCU "Software\Tallyport" "InstallDir"
SetCompressor /SOLID lzma
!ifdef SIGN
  ; The uninstaller is made inside makensis: it is signed there, before it is packed.
  !uninstfinalize '"${SIGN}" "%1"' = 0
!endif
BrandingText "Tallyport ${VERSION}"

VIProductVersion "${FOUR_PART_VERSION}"
VIFileVersion "${FOUR_PART_VERSION}"
VIAddVersionKey "ProductName" "Tallyport"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey "FileDescription" "Tallyport ${DESCRIPTION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyport"
!define MUI_ICON "${STAGE}\resources\tallyport.ico"
!define MUI_UNICON "${STAGE}\resources\tallyport.ico"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${ART}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${ART}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tallyport.exe"
; The Finish page's second box: a desktop shortcut, for those who ask for one.
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Create a desktop shortcut"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION CreateDesktopShortcut

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Windows replaces and removes no file of a running program: Tallyport holds a named mutex while
; it runs, and the user is asked to close it first. Cancel (and a silent run) stops here, with
; nothing changed.
!macro CLOSE_TALLYPORT_FIRST PREFIX WHAT
Function ${PREFIX}CloseTallyportFirst
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MARK}") p .r0'
    StrCmp $0 0 done
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Tallyport is running.$\n$\nClose Tallyport, then choose Retry to ${WHAT}." \
      /SD IDCANCEL IDRETRY retry
    Abort
  done:
FunctionEnd
!macroend
!insertmacro CLOSE_TALLYPORT_FIRST "" "install it"
!insertmacro CLOSE_TALLYPORT_FIRST "un." "uninstall it"

Function .onInit
  Call CloseTallyportFirst
FunctionEnd

Function un.onInit
  Call un.CloseTallyportFirst
FunctionEnd

Function CreateDesktopShortcut
  CreateShortcut "$DESKTOP\Tallyport.lnk" "$INSTDIR\tallyport.exe" "" "$INSTDIR\resources\tallyport.ico"
FunctionEnd

Section "Tallyport"
  SetShellVarContext current
  ; Started again while the first pages were shown.
  Call CloseTallyportFirst
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\Uninstall Tallyport.exe"

  CreateDirectory "$SMPROGRAMS\Tallyport"
  CreateShortcut "$SMPROGRAMS\Tallyport\Tallyport.lnk" "$INSTDIR\tallyport.exe" "" \
    "$INSTDIR\resources\tallyport.ico"
  CreateShortcut "$SMPROGRAMS\Tallyport\Uninstall Tallyport.lnk" "$INSTDIR\Uninstall Tallyport.exe"

  WriteRegStr HKCU "Software\Tallyport" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tallyport"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\resources\tallyport.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall Tallyport.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall Tallyport.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HELP_LINK}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_LINK}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseTallyportFirst
  !include "${FILES}"
  Delete "$INSTDIR\Uninstall Tallyport.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tallyport\Tallyport.lnk"
  Delete "$SMPROGRAMS\Tallyport\Uninstall Tallyport.lnk"
  RMDir "$SMPROGRAMS\Tallyport"
  Delete "$DESKTOP\Tallyport.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Tallyport"
SectionEnd
