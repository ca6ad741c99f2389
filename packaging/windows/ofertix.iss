; The Windows installer, built with Inno Setup 6.3 or later from the folder windeployqt
; filled (docs/windows.md):
;   iscc /DAppVersion=9.11.2.1 /DDist=C:\ofertix\dist packaging\windows\ofertix.iss
#ifndef AppVersion
  #error Pass the version of project() in CMakeLists.txt: iscc /DAppVersion=...
#endif
#ifndef Dist
  #define Dist "..\..\dist"
#endif

[Setup]
; One identity for every version, so a new version replaces the old one.
AppId={{1A1BA23E-E247-4EF5-9BB7-994030B94692}
AppName=Ofertix
AppVersion={#AppVersion}
AppVerName=Ofertix {#AppVersion}
AppPublisher=Norvale
VersionInfoVersion={#AppVersion}
DefaultDirName={autopf}\Ofertix
DisableProgramGroupPage=yes
PrivilegesRequiredOverridesAllowed=dialog
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
SetupIconFile=ofertix.ico
UninstallDisplayIcon={app}\ofertix.exe
OutputBaseFilename=ofertix-{#AppVersion}-setup
WizardStyle=modern
ChangesAssociations=yes

[Languages]
Name: "brazilianportuguese"; MessagesFile: "compiler:Languages\BrazilianPortuguese.isl"

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"; Flags: unchecked

[Files]
Source: "{#Dist}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\Ofertix"; Filename: "{app}\ofertix.exe"
Name: "{autodesktop}\Ofertix"; Filename: "{app}\ofertix.exe"; Tasks: desktopicon

[Registry]
; "Abrir com" offers Ofertix for the body's .TXT files; the default program stays as it was.
Root: HKA; Subkey: "Software\Classes\Applications\ofertix.exe"; ValueType: string; ValueName: "FriendlyAppName"; ValueData: "Ofertix"; Flags: uninsdeletekey
Root: HKA; Subkey: "Software\Classes\Applications\ofertix.exe\SupportedTypes"; ValueType: string; ValueName: ".txt"; ValueData: ""
Root: HKA; Subkey: "Software\Classes\Applications\ofertix.exe\shell\open\command"; ValueType: string; ValueData: """{app}\ofertix.exe"" ""%1"""
Root: HKA; Subkey: "Software\Classes\.txt\OpenWithList\ofertix.exe"; ValueType: none; Flags: uninsdeletekey

[Run]
Filename: "{app}\ofertix.exe"; Description: "{cm:LaunchProgram,Ofertix}"; Flags: nowait postinstall skipifsilent
