; Tallyport's installer: per user, no administrator rights, under %LOCALAPPDATA%\Programs.
; makensis -DVERSION=... -DSTAGE=<folder of the program's files> -DOUTFILE=... -DFILES=<list>
; FILES is made from the staged folder: the uninstaller removes exactly those files and then
; the folders they left empty, so the user's data folder (%LOCALAPPDATA%\Ledgerbeam) and
; anything else a user put there stays.
Unicode true
Target amd64-unicode
ManifestDPIAware true

!include "MUI2.nsh"

Name "Tallyport ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tallyport"
InstallDirRegKey HKCU "Software\Tallyport" "InstallDir"
SetCompressor /SOLID lzma
BrandingText "Tallyport ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tallyport"
!define MUI_ICON "${STAGE}\resources\tallyport.ico"
!define MUI_UNICON "${STAGE}\resources\tallyport.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\tallyport.exe"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tallyport"
  SetShellVarContext current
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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Corvin Hale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\resources\tallyport.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall Tallyport.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall Tallyport.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !include "${FILES}"
  Delete "$INSTDIR\Uninstall Tallyport.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tallyport\Tallyport.lnk"
  Delete "$SMPROGRAMS\Tallyport\Uninstall Tallyport.lnk"
  RMDir "$SMPROGRAMS\Tallyport"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Tallyport"
SectionEnd
