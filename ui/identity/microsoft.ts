// The launcher's registration with the Microsoft identity platform, as the sign-in commands
// are given it with every call.

import { buildSettings } from "../shell/buildSettings";

/** The public OAuth client id (GUID form); a build setting. */
export const microsoftClientId: string = buildSettings.microsoftClientId.trim();

/** Xbox Live sign-in, plus the refresh token that keeps the player signed in across starts. */
export const microsoftScope = "XboxLive.signin offline_access";
