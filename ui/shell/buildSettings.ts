// Build settings of this program, fixed when it is built. The native build resolves them from
// config/build-settings.json (plus its cache overrides) and hands them to the page build, so the
// page and the native allow list always name the same services.

export interface BuildSettings {
  appId: string;
  /** The maker's service: directory, sign-in broker, skins, web pages, update manifest. */
  serviceBaseUrl: string;
  /** OAuth public client id (GUID form) of the Microsoft sign-in. */
  microsoftClientId: string;
  microsoftIdentityBaseUrl: string;
  xboxUserAuthBaseUrl: string;
  xstsBaseUrl: string;
  minecraftServicesBaseUrl: string;
  xboxRelyingParty: string;
  minecraftRelyingParty: string;
  mojangMetaBaseUrl: string;
  mojangAssetsBaseUrl: string;
  fabricMetaBaseUrl: string;
  quiltMetaBaseUrl: string;
  /** Ends with "/". */
  fabricMavenBaseUrl: string;
  forgeMavenBaseUrl: string;
  neoforgeMavenBaseUrl: string;
  /** Where version files' libraries without an address of their own are served. */
  mojangLibrariesBaseUrl: string;
  /** Maven Central, for the libraries the Forge repository serves only packed. */
  mavenCentralBaseUrl: string;
  modrinthBaseUrl: string;
  curseforgeBaseUrl: string;
  /** Empty turns CurseForge off. */
  curseforgeApiKey: string;
  adoptiumBaseUrl: string;
  /** "release", "test" or "development". */
  buildKind: string;
}

function text(source: Record<string, unknown>, key: keyof BuildSettings): string {
  const value = source[key];
  return typeof value === "string" ? value : "";
}

function read(source: Record<string, unknown>): BuildSettings {
  const keys: (keyof BuildSettings)[] = [
    "appId",
    "serviceBaseUrl",
    "microsoftClientId",
    "microsoftIdentityBaseUrl",
    "xboxUserAuthBaseUrl",
    "xstsBaseUrl",
    "minecraftServicesBaseUrl",
    "xboxRelyingParty",
    "minecraftRelyingParty",
    "mojangMetaBaseUrl",
    "mojangAssetsBaseUrl",
    "fabricMetaBaseUrl",
    "quiltMetaBaseUrl",
    "fabricMavenBaseUrl",
    "forgeMavenBaseUrl",
    "neoforgeMavenBaseUrl",
    "mojangLibrariesBaseUrl",
    "mavenCentralBaseUrl",
    "modrinthBaseUrl",
    "curseforgeBaseUrl",
    "curseforgeApiKey",
    "adoptiumBaseUrl",
    "buildKind",
  ];
  const out = {} as BuildSettings;
  for (const key of keys) out[key] = text(source, key);
  return out;
}

export const buildSettings: BuildSettings = Object.freeze(read(__VANTOR_BUILD_SETTINGS__));

/** True in test and development builds, where loopback stand-ins may play outside services. */
export function isNonReleaseBuild(settings: Pick<BuildSettings, "buildKind"> = buildSettings): boolean {
  return settings.buildKind !== "release";
}
