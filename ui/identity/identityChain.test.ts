import { fakeFetch, json, text, type Route } from "../shell/testing/fakeFetch";
import { MinecraftAuthError, isAccountError, runIdentityChain } from "./identityChain";
import {
  LOGIN,
  PROFILE,
  PROFILE_ID,
  USER_AUTH,
  XSTS,
  identityChainRoutes as routes,
  type IdentityChainStep as Step,
} from "./testing/identityChainRoutes";

describe("runIdentityChain", () => {
  it("runs the four exchanges with the exact requests", async () => {
    const fetch = fakeFetch(routes());
    const result = await runIdentityChain("ms-token", fetch);

    expect(result).toEqual({
      profile: { id: PROFILE_ID.toLowerCase(), uuid: "069a79f4-44e9-4726-a5be-fca90e38aaf5", name: "Notch" },
      accessToken: "mc-token",
    });
    const [user, xsts, login, profile] = fetch.requests;
    for (const request of [user, xsts, login]) {
      expect(request?.headers).toEqual({ "content-type": "application/json", accept: "application/json" });
    }
    expect(JSON.parse(user?.body ?? "")).toEqual({
      Properties: { AuthMethod: "RPS", SiteName: "user.auth.xboxlive.com", RpsTicket: "d=ms-token" },
      RelyingParty: "http://auth.xboxlive.com",
      TokenType: "JWT",
    });
    expect(JSON.parse(xsts?.body ?? "")).toEqual({
      Properties: { SandboxId: "RETAIL", UserTokens: ["user-token"] },
      RelyingParty: "rp://api.minecraftservices.com/",
      TokenType: "JWT",
    });
    expect(JSON.parse(login?.body ?? "")).toEqual({ identityToken: "XBL3.0 x=user-hash;xsts-token" });
    expect(profile).toMatchObject({ method: "GET", url: PROFILE, headers: { authorization: "Bearer mc-token" } });
  });

  const longBody = Array.from({ length: 40 }, (_, i) => `line ${i}\t${"x".repeat(20)}`).join("\n");
  const cleanedLong = longBody.slice(0, 400).replace(/\s+/g, " ").trim();

  it.each<[string, Partial<Record<Step, Route>>, string, string]>([
    ["user authentication refused with a body", { user: () => text(" bad\n\n  ticket ", 400) }, "xbox-auth-failed", `${USER_AUTH} failed: 400 — bad ticket`],
    ["user authentication without a token", { user: () => json({ Token: "" }) }, "xbox-auth-failed", "Xbox auth returned no token"],
    ["XSTS 401 with a banned account", { xsts: () => json({ XErr: 2148916227 }, 401) }, "xsts-account-banned", "This Microsoft account is banned from Xbox."],
    ["XSTS 401 in an unavailable region", { xsts: () => json({ XErr: 2148916235 }, 401) }, "xsts-region-unavailable", "Xbox Live is not available in this account's region."],
    ["XSTS 401 needing adult verification", { xsts: () => json({ XErr: 2148916236 }, 401) }, "xsts-adult-verification", "This account needs adult verification before it can play."],
    ["XSTS 401 needing adult verification (second number)", { xsts: () => json({ XErr: 2148916237 }, 401) }, "xsts-adult-verification", "This account needs adult verification before it can play."],
    [
      "XSTS 401 with a child account",
      { xsts: () => json({ XErr: 2148916238 }, 401) },
      "xsts-child-account",
      "This account is registered to a child and must be added to a Microsoft Family by an adult before it can play.",
    ],
    ["XSTS 401 with an unknown XErr", { xsts: () => json({ XErr: 2148916239, Message: "" }, 401) }, "xsts-auth-failed", "XSTS authorization denied (XErr 2148916239)"],
    ["XSTS 401 with an empty body", { xsts: () => text("", 401) }, "xsts-auth-failed", "XSTS authorization denied"],
    ["XSTS 401 with a body that is not JSON", { xsts: () => text("<html>", 401) }, "xsts-auth-failed", "XSTS authorization denied"],
    ["XSTS 500", { xsts: () => text("down", 500) }, "xsts-auth-failed", "XSTS auth failed: 500"],
    ["XSTS without a user hash", { xsts: () => json({ Token: "t", DisplayClaims: { xui: [] } }) }, "xsts-auth-failed", "XSTS auth returned no token or user hash"],
    ["XSTS without a token", { xsts: () => json({ DisplayClaims: { xui: [{ uhs: "h" }] } }) }, "xsts-auth-failed", "XSTS auth returned no token or user hash"],
    ["login 401 without a body", { login: () => text("", 401) }, "minecraft-token-failed", `${LOGIN} failed: 401`],
    ["login refused with a long body", { login: () => text(longBody, 429) }, "minecraft-token-failed", `${LOGIN} failed: 429 — ${cleanedLong}`],
    ["login without an access token", { login: () => json({ username: "x" }) }, "minecraft-token-failed", "Minecraft services returned no access token"],
    ["no Java profile", { profile: () => json({ error: "NOT_FOUND" }, 404) }, "minecraft-profile-missing", "This Microsoft account has no Minecraft Java profile"],
    ["profile 500", { profile: () => text("", 500) }, "minecraft-profile-failed", "Minecraft profile request failed: 500"],
    ["profile id of 31 digits", { profile: () => json({ id: PROFILE_ID.slice(1), name: "Notch" }) }, "minecraft-profile-failed", "Minecraft profile response was missing id or name"],
    ["profile id that is not hexadecimal", { profile: () => json({ id: "z".repeat(32), name: "Notch" }) }, "minecraft-profile-failed", "Minecraft profile response was missing id or name"],
    ["profile with an empty name", { profile: () => json({ id: PROFILE_ID, name: "" }) }, "minecraft-profile-failed", "Minecraft profile response was missing id or name"],
    ["profile answer that is not JSON", { profile: () => text("<html>") }, "minecraft-profile-failed", "Minecraft profile response was missing id or name"],
  ])("%s", async (_name, overrides, code, message) => {
    const error = await runIdentityChain("ms-token", fakeFetch(routes(overrides))).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(MinecraftAuthError);
    expect(error).toMatchObject({ name: "MinecraftAuthError", code, message });
  });

  it("asks a player without an Xbox profile to create one on the Minecraft website", async () => {
    const error = await runIdentityChain("t", fakeFetch(routes({ xsts: () => json({ XErr: 2148916233 }, 401) }))).catch((e: unknown) => e);
    expect(error).toMatchObject({ code: "xsts-no-xbox-account" });
    expect((error as Error).message).toMatch(/^This Microsoft account has no Xbox profile\. .*Minecraft website.*try again\.$/);
  });

  it("keeps at most 400 characters of a refusal, on one line", async () => {
    const error = (await runIdentityChain("t", fakeFetch(routes({ login: () => text("y\n".repeat(500), 400) })))
      .catch((e: unknown) => e)) as Error;
    const detail = error.message.slice(`${LOGIN} failed: 400 — `.length);
    expect(detail.length).toBeLessThanOrEqual(400);
    expect(detail).not.toMatch(/\n/);
  });

  it.each<[string, Partial<Record<Step, Route>>]>([
    ["a 2xx user authentication answer that is not JSON", { user: () => text("<html>") }],
    ["a 2xx login answer that is not JSON", { login: () => text("oops") }],
  ])("lets %s propagate as a plain error", async (_name, overrides) => {
    const error = await runIdentityChain("t", fakeFetch(routes(overrides))).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyntaxError);
  });

  it("lets a network failure propagate", async () => {
    const fetch = fakeFetch(routes());
    fetch.routes.delete(`POST ${XSTS}`);
    await expect(runIdentityChain("t", fetch)).rejects.toBeInstanceOf(TypeError);
  });
});

describe("isAccountError", () => {
  it.each<[unknown, boolean]>([
    [new MinecraftAuthError("minecraft-profile-missing", "m"), true],
    [new MinecraftAuthError("xsts-no-xbox-account", "m"), true],
    [new MinecraftAuthError("xsts-child-account", "m"), true],
    [new MinecraftAuthError("xsts-account-banned", "m"), true],
    [new MinecraftAuthError("xsts-region-unavailable", "m"), true],
    [new MinecraftAuthError("xsts-adult-verification", "m"), true],
    [new MinecraftAuthError("xsts-auth-failed", "m"), false],
    [new MinecraftAuthError("minecraft-profile-failed", "m"), false],
    [Object.assign(new Error("m"), { code: "xsts-child-account" }), false],
    ["xsts-child-account", false],
  ])("%o → %s", (error, expected) => {
    expect(isAccountError(error)).toBe(expected);
  });
});
