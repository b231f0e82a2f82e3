// The four exchanges of the identity chain, answered as a signed-in player with a Java profile.

import { json, type Route } from "../../shell/testing/fakeFetch";

export const USER_AUTH = "https://user.auth.xboxlive.com/user/authenticate";
export const XSTS = "https://xsts.auth.xboxlive.com/xsts/authorize";
export const LOGIN = "https://api.minecraftservices.com/authentication/login_with_xbox";
export const PROFILE = "https://api.minecraftservices.com/minecraft/profile";

export const PROFILE_ID = "069A79F444E94726A5BEFCA90E38AAF5";

export type IdentityChainStep = "user" | "xsts" | "login" | "profile";

/** Routes for a fake fetch; a step's override replaces its answer. */
export function identityChainRoutes(overrides: Partial<Record<IdentityChainStep, Route>> = {}): Record<string, Route> {
  return {
    [`POST ${USER_AUTH}`]: overrides.user ?? (() => json({ Token: "user-token", DisplayClaims: { xui: [{ uhs: "ignored" }] } })),
    [`POST ${XSTS}`]: overrides.xsts ?? (() => json({ Token: "xsts-token", DisplayClaims: { xui: [{ uhs: "user-hash" }] } })),
    [`POST ${LOGIN}`]: overrides.login ?? (() => json({ access_token: "mc-token", expires_in: 86400 })),
    [`GET ${PROFILE}`]: overrides.profile ?? (() => json({ id: PROFILE_ID, name: "Notch", skins: [] })),
  };
}
