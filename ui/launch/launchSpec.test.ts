import {
  buildLaunchSpec,
  serverJoinArgs,
  substitutePlaceholders,
  unknownPlaceholders,
  windowSizeArgs,
  type LaunchPlan,
} from "./launchSpec";

const identity = { uuid: "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", username: "Alex", accessToken: "mc-access-token" };

function plan(overrides: Partial<LaunchPlan> = {}): LaunchPlan {
  return {
    mainClass: "net.minecraft.client.main.Main",
    classpath: ["libraries/a.jar", "client.jar"],
    jvmArgs: ["-Djava.library.path=${natives_directory}", "-cp", "${classpath}"],
    gameArgs: ["--username", "${auth_player_name}"],
    versionName: "1.20.1",
    versionType: "release",
    assetIndexId: "5",
    gameAssetsDir: "assets",
    minecraft: { version: "1.20.1" },
    ...overrides,
  };
}

const fill = (template: string, input: Partial<Parameters<typeof buildLaunchSpec>[0]> = {}) =>
  buildLaunchSpec({ resolved: plan({ gameArgs: [template] }), instanceDir: "/data/inst", javaPath: "java", identity, ...input }).gameArgs[0];

describe("placeholders", () => {
  it.each([
    ["${auth_player_name}", "Alex"],
    ["${auth_uuid}", identity.uuid],
    ["${auth_access_token}", "mc-access-token"],
    ["${auth_xuid}", ""],
    ["${clientid}", ""],
    ["${user_type}", "msa"],
    ["${version_name}", "1.20.1"],
    ["${version_type}", "release"],
    ["${game_directory}", "/data/inst"],
    ["${assets_root}", "/data/inst/assets"],
    ["${assets_index_name}", "5"],
    ["${natives_directory}", "/data/inst/natives"],
    ["${library_directory}", "/data/inst/libraries"],
    ["${classpath}", "/data/inst/libraries/a.jar:/data/inst/client.jar"],
    ["${classpath_separator}", ":"],
    ["${launcher_name}", "vantor"],
    ["${launcher_version}", "0.0.0"],
    ["${auth_session}", "token:mc-access-token:0f1e2d3c4b5a69788796a5b4c3d2e1f0"],
    ["${user_properties}", "{}"],
    ["${game_assets}", "/data/inst/assets"],
    ["${unknown_key}", ""],
    ["${constructor}", ""],
    ["${__proto__}", ""],
    ["${toString}", ""],
    ["x${version_name}y", "x1.20.1y"],
    ["${version_name}${assets_index_name}", "1.20.15"],
    ["${not closed", "${not closed"],
    ["${}", "${}"],
    ["$${version_name}", "$1.20.1"],
  ])("%s gives %j", (template, value) => {
    expect(fill(template)).toBe(value);
  });

  it("uses the stand-ins of a launch without a player", () => {
    const spec = buildLaunchSpec({
      resolved: plan({ gameArgs: ["${auth_player_name}", "${auth_uuid}", "${auth_access_token}"] }),
      instanceDir: "/i",
      javaPath: "java",
    });
    expect(spec.gameArgs).toEqual(["Player", "00000000-0000-0000-0000-000000000000", "0"]);
  });

  it("takes the version's type and asset folder from the plan and names what nothing fills, once each", () => {
    const resolved = plan({
      versionType: "old_beta",
      gameAssetsDir: "resources",
      jvmArgs: ["-Dpath=${quickPlayPath}"],
      gameArgs: ["${version_type}", "${game_assets}", "${resolution_width}", "${quickPlayPath}"],
    });
    const spec = buildLaunchSpec({ resolved, instanceDir: "/data/inst", javaPath: "java" });
    expect(spec.gameArgs).toEqual(["old_beta", "/data/inst/resources", "", ""]);
    expect(unknownPlaceholders(resolved)).toEqual(["quickPlayPath", "resolution_width"]);
  });

  it("inserts values literally and never searches them again", () => {
    const values = new Map([
      ["a", "$&-$1-$$-$`"],
      ["b", "${a}"],
    ]);
    expect(substitutePlaceholders("[${a}][${b}]", values)).toBe("[$&-$1-$$-$`][${a}]");
    expect(fill("${game_directory}", { instanceDir: "/home/$&/${version_name}" })).toBe("/home/$&/${version_name}");
  });
});

describe("buildLaunchSpec", () => {
  it("puts -Xmx first, then the version's JVM arguments, then the player's own exactly as given", () => {
    const spec = buildLaunchSpec({
      resolved: plan(),
      instanceDir: "/data/inst",
      javaPath: "/rt/21/bin/java",
      identity,
      maxMemoryMib: 4 * 1024,
      classpathSeparator: ";",
      extraJvmArgs: ["-XX:+UseG1GC", "-Dx=${classpath}"],
    });
    expect(spec).toEqual({
      javaPath: "/rt/21/bin/java",
      mainClass: "net.minecraft.client.main.Main",
      classpath: ["/data/inst/libraries/a.jar", "/data/inst/client.jar"],
      jvmArgs: [
        "-Xmx4096M",
        "-Djava.library.path=/data/inst/natives",
        "-cp",
        "/data/inst/libraries/a.jar;/data/inst/client.jar",
        "-XX:+UseG1GC",
        "-Dx=${classpath}",
      ],
      gameArgs: ["--username", "Alex"],
      gameDir: "/data/inst",
    });
    expect(buildLaunchSpec({ resolved: plan(), instanceDir: "/i", javaPath: "java" }).jvmArgs[0]).toBe("-Xmx4096M");
  });

  it("hands the game its log configuration by absolute path after the version's JVM arguments, none without one", () => {
    const logging = { argument: "-Dlog4j.configurationFile=${path}", path: "assets/log_configs/client-1.12.xml" };
    const spec = buildLaunchSpec({ resolved: plan({ logging }), instanceDir: "/data/in$&st", javaPath: "java", extraJvmArgs: ["-Dmine=1"] });
    expect(spec.jvmArgs.slice(-3)).toEqual(["/data/in$&st/libraries/a.jar:/data/in$&st/client.jar", "-Dlog4j.configurationFile=/data/in$&st/assets/log_configs/client-1.12.xml", "-Dmine=1"]);
    expect(spec.mainClass).toBe("net.minecraft.client.main.Main");
    expect(buildLaunchSpec({ resolved: plan(), instanceDir: "/i", javaPath: "java" }).jvmArgs.join(" ")).not.toContain("log4j");
  });

  it("appends the window size, then the server to join", () => {
    const spec = buildLaunchSpec({
      resolved: plan({ server: { host: "play.example.org", port: 25565 } }),
      instanceDir: "/i",
      javaPath: "java",
      windowWidth: 1280,
      windowHeight: 720,
    });
    expect(spec.gameArgs).toEqual(["--username", "Player", "--width", "1280", "--height", "720", "--quickPlayMultiplayer", "play.example.org"]);
  });
});

describe("windowSizeArgs", () => {
  it.each([
    [1280, 720, ["--width", "1280", "--height", "720"]],
    [1280, undefined, []],
    [undefined, 720, []],
    [0, 720, []],
    [-1, 720, []],
    [1280.5, 720, []],
    [null, null, []],
  ])("%s × %s", (width, height, args) => {
    expect(windowSizeArgs(width, height)).toEqual(args);
  });
});

describe("serverJoinArgs", () => {
  it.each([
    ["1.20.1", { host: "mc.example.org", port: 25565 }, ["--quickPlayMultiplayer", "mc.example.org"]],
    ["1.20", { host: "mc.example.org", port: 25570 }, ["--quickPlayMultiplayer", "mc.example.org:25570"]],
    ["1.21.4", { host: "mc.example.org", port: 25565 }, ["--quickPlayMultiplayer", "mc.example.org"]],
    ["1.19.4", { host: "mc.example.org", port: 25565 }, ["--server", "mc.example.org", "--port", "25565"]],
    ["1.12.2", { host: "10.0.0.2", port: 25570 }, ["--server", "10.0.0.2", "--port", "25570"]],
    ["23w14a", { host: "mc.example.org", port: 25566 }, ["--quickPlayMultiplayer", "mc.example.org:25566"]],
  ])("Minecraft %s joining %j", (version, server, args) => {
    expect(serverJoinArgs(version, server)).toEqual(args);
  });

  it("adds no join arguments without a server", () => {
    expect(buildLaunchSpec({ resolved: plan({ gameArgs: [] }), instanceDir: "/i", javaPath: "java" }).gameArgs).toEqual([]);
  });
});
