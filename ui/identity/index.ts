// The sign-in and identity API of the page.

export type { PlayerProfile } from "../shell/profileStore";
export {
  MinecraftAuthError,
  isAccountError,
  runIdentityChain,
  xstsErrorTable,
  type IdentityChainResult,
  type MinecraftAuthErrorCode,
  type MinecraftProfile,
} from "./identityChain";
export { microsoftClientId, microsoftScope } from "./microsoft";
export {
  acquireMicrosoftToken,
  acquireMinecraftIdentity,
  hasStoredToken,
  restoreSession,
  signInErrorText,
  signInWithDeviceCode,
  signOut,
  type DeviceCodePrompt,
  type DeviceSignInResult,
  type IdentityOptions,
  type MinecraftIdentity,
} from "./signIn";
