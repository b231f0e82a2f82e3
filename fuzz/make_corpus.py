#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/, built from the real files in
the fixture folders (ui/content/fixtures/real, ../shared/fixtures/real when it is there) and from
small hand-made archives with the hostile entries the readers must refuse. Each seed's first byte
is the target's choice byte (see the target's LLVMFuzzerTestOneInput). Run it again after changing
a target's input form; inputs the fuzzer found are kept beside the seeds under their own names."""

import gzip, io, json, os, stat, subprocess, sys, tarfile, tempfile, zipfile
from pathlib import Path

here = Path(__file__).resolve().parent
source = here.parent
fixtures = source / "ui/content/fixtures/real"


def put(target, name, data):
    folder = here / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, data) or (name, data, mode) with mode holding the file type bits."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for entry in entries:
            name, data = entry[0], entry[1]
            info = zipfile.ZipInfo(name, (2024, 1, 16, 12, 0, 0))
            info.compress_type = method
            mode = entry[2] if len(entry) > 2 else (stat.S_IFDIR | 0o755 if name.endswith("/") else stat.S_IFREG | 0o644)
            info.external_attr = mode << 16
            info.create_system = 3
            z.writestr(info, data)
    return out.getvalue()


def tar_of(entries):
    """entries: (name, kind, data_or_link[, mode]) with kind file, dir, symlink or hardlink."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for name, kind, payload, *mode in entries:
            info = tarfile.TarInfo(name)
            info.mtime = 1705406400
            info.mode = mode[0] if mode else (0o755 if kind == "dir" else 0o644)
            data = None
            if kind == "file":
                data = payload.encode()
                info.size = len(data)
            elif kind == "dir":
                info.type = tarfile.DIRTYPE
            elif kind == "symlink":
                info.type, info.linkname = tarfile.SYMTYPE, payload
            else:
                info.type, info.linkname = tarfile.LNKTYPE, payload
            t.addfile(info, io.BytesIO(data) if data is not None else None)
    return out.getvalue()


# ---- java_version: what real Javas print for -version, and texts around the rule's edges --------
java_texts = {
    "openjdk-17": 'openjdk version "17.0.15" 2025-04-15\nOpenJDK Runtime Environment (build 17.0.15+6-Debian-1deb12u1)\n'
                  'OpenJDK 64-Bit Server VM (build 17.0.15+6-Debian-1deb12u1, mixed mode, sharing)\n',
    "temurin-25": 'openjdk version "25.0.3" 2026-04-21 LTS\nOpenJDK Runtime Environment Temurin-25.0.3+9 (build 25.0.3+9-LTS)\n'
                  'OpenJDK 64-Bit Server VM Temurin-25.0.3+9 (build 25.0.3+9-LTS, mixed mode, sharing)\n',
    "java-8": 'java version "1.8.0_402"\nJava(TM) SE Runtime Environment (build 1.8.0_402-b06)\n',
    "early-access": 'openjdk version "22-ea" 2024-03-19\n',
    "warning-first": 'Picked up JAVA_TOOL_OPTIONS: -Dversion="x"\nopenjdk version "21.0.2" 2024-01-16\n',
    "one-alone": 'java version "1"\n',
    "unclosed": 'openjdk version "17.0.1\n',
    "too-large": 'openjdk version "4294967296"\n',
    "largest": 'openjdk version "4294967295.0"\n',
}
for name, text in java_texts.items():
    put("java_version", name, text)

# ---- servers_dat: [split][repeat] then the name and address -------------------------------------
for name, (split, repeat, text) in {
    "plain": (80, 0, "Vantor Survivalplay.example.org:25565"),
    "emoji": (128, 0, "Server \U0001F3AE \u00e9\u4e16mc.example.org"),
    "nul-and-controls": (100, 0, "a\x00b\x01c\x7fd\u0800e"),
    "invalid-bytes": (128, 0, b"\xff\xfe\xed\xa0\x80\xc0\x80\xf4\x90\x80\x80ok".decode("latin-1")),
    "cut-in-emoji": (200, 255, "\U0001F3AEa"),
    "cut-in-three-bytes": (10, 250, "\u4e16\u4e16x"),
}.items():
    body = text.encode("latin-1") if name == "invalid-bytes" else text.encode()
    put("servers_dat", name, bytes([split, repeat]) + body)

# ---- minisign: files by Debian's minisign, and comments for signatures the target makes ----------
with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    key, pub = work / "key", work / "key.pub"
    made = subprocess.run(["minisign", "-G", "-W", "-f", "-p", str(pub), "-s", str(key)], capture_output=True)
    if made.returncode == 0:
        (work / "file").write_bytes(b"an AppImage")
        for name, extra in {"prehashed": [], "legacy": ["-l"]}.items():
            subprocess.run(["minisign", "-S", "-W", "-s", str(key), "-m", str(work / "file"),
                            "-t", "timestamp:1705406400\tfile:vantor.AppImage\thashed\tversion:1.2.3"] + extra,
                           check=True, capture_output=True)
            put("minisign", f"real-{name}", b"\x00" + (work / "file.minisig").read_bytes())
        put("minisign", "real-public-key", b"\x00" + pub.read_bytes())
    else:
        print("minisign is not installed: the real signature seeds are left as they are", file=sys.stderr)
for name, (mode, comment, version) in {
    "one-version": (0x03, "timestamp:1705406400\tfile:vantor.AppImage\thashed\tversion:1.2.3", "1.2.3"),
    "two-versions": (0x0B, "version:1.2.3\tversion:1.2.3", "1.2.3"),
    "no-version": (0x03, "timestamp:1705406400\tfile:vantor.AppImage", "1.2.3"),
    "other-version": (0x03, "version:1.2.4", "1.2.3"),
    "name-prefix": (0x03, "versions:1.2.3\tversion:1.2.3-beta", "1.2.3"),
    "legacy-kind": (0x01, "version:1.2.3", "1.2.3"),
    "other-key": (0x07, "version:1.2.3", "1.2.3"),
}.items():
    put("minisign", name, bytes([mode]) + f"{comment}\n{version}\nthe file's bytes".encode())

# ---- command_args: [command] then the payload, from the real version files -----------------------
release = json.loads((fixtures / "mojang/1.20.1.json").read_text())
library = release["libraries"][0]["downloads"]["artifact"]
natives = next(l for l in release["libraries"] if l["name"].endswith("natives-linux"))["downloads"]["artifact"]
commands = ["instance_fetch", "instance_remove", "loader_install", "launch_spawn", "java_ensure", "launch_wait"]
artifact = {"kind": "library", "path": library["path"], "url": library["url"], "sha1": library["sha1"]}
payloads = {
    "fetch-library": ("instance_fetch", {"loadoutId": "vanilla-1.20.1", "artifact": artifact}),
    "fetch-natives": ("instance_fetch", {"loadoutId": "srv.example_1", "artifact": {
        "kind": "natives", "path": natives["path"], "url": natives["url"], "sha1": None,
        "acceptedSha1s": [natives["sha1"], "not a digest", 7]}}),
    "fetch-climbing": ("instance_fetch", {"loadoutId": "..", "artifact": dict(artifact, path="mods/../../x.jar")}),
    "fetch-missing": ("instance_fetch", {"loadoutId": "a"}),
    "remove": ("instance_remove", {"loadoutId": "a", "path": "mods/sodium.jar", "rawPath": None}),
    "remove-folder": ("instance_remove", {"loadoutId": "a", "path": ".vantor-tmp/x"}),
    "loader": ("loader_install", {"loadoutId": "forge-1.20.1", "javaPath": "/usr/bin/java", "spec": {
        "loader": "forge", "minecraftVersion": "1.20.1", "loaderVersion": "47.2.0", "versionId": "1.20.1-forge-47.2.0",
        "profilePath": "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "artifact": dict(artifact, kind="installer")}}),
    "launch": ("launch_spawn", {"spec": {"javaPath": "java", "mainClass": release["mainClass"],
        "jvmArgs": ["-Xmx2G", "-Djava.library.path=natives"], "gameArgs": ["--version", "1.20.1"], "gameDir": "/tmp/i"}}),
    "launch-null-list": ("launch_spawn", {"spec": {"javaPath": "java", "mainClass": "M", "jvmArgs": None, "gameDir": "/"}}),
    "java": ("java_ensure", {"major": 17, "preferBundled": True}),
    "java-negative": ("java_ensure", {"major": -1, "preferBundled": True}),
    "java-too-large": ("java_ensure", {"major": 4294967296, "preferBundled": False}),
    "wait": ("launch_wait", {"id": 18446744073709551615}),
    "wait-text": ("launch_wait", {"id": "1"}),
}
for name, (command, payload) in payloads.items():
    put("command_args", name, bytes([commands.index(command)]) + json.dumps(payload).encode())
put("command_args", "duplicate-key", b"\x04" + b'{"major": 17, "major": 8, "preferBundled": true}')
put("command_args", "lone-surrogate", b"\x01" + b'{"loadoutId": "a", "path": "mods/\\ud800x.jar"}')

# ---- natives_zip: [instance's links] then the jar ----------------------------------------------
native_jar = [("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"), ("linux/x64/org/lwjgl/", ""),
              ("linux/x64/org/lwjgl/liblwjgl.so", "\x7fELF shared object"), ("liblwjgl_opengl.so", "\x7fELF")]
hostile = [("../escape.so", "x"), ("/absolute.so", "x"), ("a/../../climb.so", "x"), ("lib/inner.so", "x"),
           ("link.so", "../../outside/kept/file", stat.S_IFLNK | 0o777), ("exec.so", "x", stat.S_IFREG | 0o4755),
           ("linux/through-link.so", "x")]
put("natives_zip", "lwjgl", b"\x00" + zip_of(native_jar))
put("natives_zip", "lwjgl-stored", b"\x00" + zip_of(native_jar, zipfile.ZIP_STORED))
put("natives_zip", "bzip2", b"\x00" + zip_of(native_jar, zipfile.ZIP_BZIP2))
for layout in range(4):
    put("natives_zip", f"hostile-{layout}", bytes([layout]) + zip_of(hostile))

# ---- own_profile_installer: [build | links << 2] then an installer jar with its real profile -----
legacy = ["1.6.4-9.11.1.1345", "1.7.10-10.13.4.1614-1.7.10", "1.8.9-11.15.1.2318-1.8.9", "1.12.2-14.23.5.2847"]
for index, build in enumerate(legacy):
    profile = json.loads((fixtures / f"forge/legacy/{build}.install_profile.json").read_text())
    universal = [(profile["install"]["filePath"], "PK universal jar of " + build)]
    carried = [l["name"] for l in profile["versionInfo"]["libraries"] if l["name"] != profile["install"]["path"]][:1]
    for coordinate in carried:
        group, artifact_id, version = coordinate.split(":")[:3]
        universal.append((f"maven/{group.replace('.', '/')}/{artifact_id}/{version}/{artifact_id}-{version}.jar", "carried"))
    text = json.dumps(profile, indent=2)
    put("own_profile_installer", build, bytes([index]) + zip_of([("install_profile.json", text)] + universal))
    put("own_profile_installer", f"{build}-links", bytes([index | (index % 3 + 1) << 2]) + zip_of([("install_profile.json", text)] + universal))
shared = next((p for p in (source.parent / "shared", source.parent.parent / "shared") if p.is_dir()), None)
newer = shared / "fixtures/real/forge/install_profile-1.20.1-47.2.0.json" if shared else None
if newer and newer.exists():
    put("own_profile_installer", "newer-kind", b"\x00" + zip_of([("install_profile.json", newer.read_text())]))

# ---- runtime_archive: [zip?] then the archive (a tar is gzip-compressed by the target) -----------
runtime = [("jdk-17.0.10+7-jre/", "dir", ""), ("jdk-17.0.10+7-jre/bin/", "dir", ""),
           ("jdk-17.0.10+7-jre/bin/java", "file", "ELF java", 0o755),
           ("jdk-17.0.10+7-jre/lib/", "dir", "", 0o555), ("jdk-17.0.10+7-jre/lib/LICENSE", "file", "GPLv2"),
           ("jdk-17.0.10+7-jre/legal/java.base/LICENSE", "symlink", "../../lib/LICENSE"),
           ("jdk-17.0.10+7-jre/lib/rt", "hardlink", "jdk-17.0.10+7-jre/bin/java")]
escapes = [("a/", "dir", ""), ("a/file", "file", "x"), ("a/up", "symlink", ".."), ("a/out", "symlink", "up/../../outside"),
           ("b", "symlink", "a/up/up/runtimes/17"), ("c", "symlink", "/tmp"), ("d", "hardlink", "../outside/file"),
           ("e", "hardlink", "/outside/file"), ("chain1", "symlink", "chain2"), ("chain2", "symlink", "chain3"),
           ("chain3", "symlink", "../.."), ("loop1", "symlink", "loop2"), ("loop2", "symlink", "loop1"),
           ("f", "file", "x", 0o6755), ("a/up/written", "file", "through a link")]
put("runtime_archive", "temurin-like", b"\x00" + tar_of(runtime))
put("runtime_archive", "escapes", b"\x00" + tar_of(escapes))
put("runtime_archive", "temurin-like-zip", b"\x01" + zip_of([(n, d) for n, k, d, *m in runtime if k in ("file", "dir")]))

# ---- answer_headers: [well-formed?] then header lines -------------------------------------------
put("answer_headers", "json-answer", b"\x01\x00\x00" + b"Content-Type: application/json\nETag: \"33a64df5\"\nX-Dup: 1\nx-dup: 2\n")
put("answer_headers", "not-found", b"\x01\x00\x64" + b"Content-Type: text/html; charset=utf-8\nCache-Control:   no-cache \t\n")
put("answer_headers", "raw", b"\x00" + b"Content-Type: text/plain\r\nX-Folded: a\r\n  continued\r\nNoColon\r\n: empty name")
put("answer_headers", "folded-first-line", b"\x00" + b" X-Folded: onto nothing\r\nContent-Type: text/plain")

# ---- url: URL texts, as a redirect's Location or a manifest's address would carry them -----------
urls = {
    # The reader's own cases: a browser's normal form, hosts two readers may read apart, written forms.
    "normal-form": "https://Example.COM/a/b?x=1#f",
    "blanks-around": "  https://example.com/x \n",
    "tab-and-line-break": "https://exa\tmple.com/p\nath",
    "default-port": "https://example.com:443/",
    "ipv4-short": "http://127.1/",
    "ipv4-hex": "http://0x7f.0.0.1/",
    "ipv4-decimal": "https://2130706433:9/x",
    "ipv4-out-of-range": "http://999.1.1.1/",
    "ipv6": "https://[0:0:0:0:0:0:0:1]:9/x",
    "ipv6-mapped": "https://[::ffff:127.0.0.1]:27100/x",
    "ipv6-zone": "https://[fe80::1%25eth0]/x",
    "backslashes": "https:\\\\127.0.0.1:9\\x",
    "one-slash": "https:/127.0.0.1:9/x",
    "no-slash": "https:127.0.0.1:9/x",
    "many-slashes": "https:////127.0.0.1:9/x",
    "deep-link": "vantor://play/pack-1?host=https%3A%2F%2Fa.b",
    "mailto": "mailto:someone@example.com",
    "dot-segments": "https://h/i/.%2E/x/%2e/y",
    "escaped-dots": "https://h/i/%2e%2e/admin",
    "backslash-before-at": "https://cdn.modrinth.com\\@127.0.0.1:9/x",
    "userinfo-port-like": "https://cdn.modrinth.com:443@127.0.0.1:9/x",
    "last-at": "https://cdn.modrinth.com@x@127.0.0.1:9/x",
    "escaped-host": "https://%63dn.modrinth.com/x",
    "escaped-at": "https://cdn.modrinth.com%40127.0.0.1/x",
    "trailing-dot": "https://cdn.modrinth.com./x",
    "fragment-holds-at": "https://127.0.0.1:9/x#@cdn.modrinth.com/",
    "query-holds-at": "https://127.0.0.1:9?@cdn.modrinth.com/",
    "empty-host": "https:///",
    "host-underscore": "https://a_b.meridia.gg/",
    "host-last-label-number": "https://meridia.1/",
    "host-punctuation": "https://a!b.meridia.gg/",
    "path-browser-set": "https://h.example/a b\"<>`{}|^[]'!$&()*+,;=:@~",
    "path-percent": "https://h.example/%zz%/%41",
    "query-plus": "https://h.example/?a+b",
    "query-not-special": "vantor://play/x?'\"",
    "file-drive-letter": "file://C|/x/../..",
    "file-host": "file://Server/x",
    "path-not-a-host": "vantor:/a/..//x",
    "opaque-blank-before-query": "mailto:a b ?x",
    "opaque-host-forbidden": "vantor://a^b/",
    # One URL each row of the allow list admits, in a release build and in a test build.
    "row-service": "https://meridia.gg/api/servers",
    "row-service-subdomain": "https://cdn.meridia.gg/loadouts/a.json",
    "row-dev-server": "http://localhost:3100/index.html",
    "row-any-host-i": "https://play.example.net/i/abc",
    "row-localhost-i": "http://localhost:8080/i/abc",
    "row-any-host-play": "https://play.example.net/api/play",
    "row-localhost-play": "http://localhost:27100/api/play",
    "row-any-host-auth": "https://play.example.net/auth/launcher/token",
    "row-localhost-auth": "http://localhost:9/auth/launcher/x",
    "row-modrinth": "https://api.modrinth.com/v2/project/sodium",
    "row-mojang-meta": "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json",
    "row-xsts": "https://xsts.auth.xboxlive.com/xsts/authorize",
    "row-test-service": "https://127.0.0.1:27100/api/servers",
    "row-test-modrinth": "https://127.0.0.1:27112/v2/project/sodium",
    "row-test-minecraft-services": "https://127.0.0.1:27104/minecraft/profile",
    # Texts that libcurl once read apart from what the list checked.
    "host-escape-of-escape": "https://a%2541.meridia.gg/",
    "host-escape": "https://a%41.meridia.gg/x",
    "host-escaped-nul": "https://a%00b.meridia.gg/",
    "host-escaped-slash": "https://a%2Fb.meridia.gg/",
    "host-escaped-not-ascii": "https://%C3%A9.meridia.gg/",
    "user-blank": "https://us er:pa ss@meridia.gg/",
    "user-not-ascii": "https://\u00e9:\u00ff@meridia.gg/",
    "user-quote": "https://\"u\":\"p\"@meridia.gg/",
    "user-lone-percent": "https://u%:p%@meridia.gg/",
    "user-nul": "https://u\0v@meridia.gg/",
    "fragment-blank": "https://meridia.gg/x#a ",
    "fragment-blank-then-nul": "https://meridia.gg/#a \0b",
    "file-relative": "file:./x",
    "file-no-slash": "file:x/y",
    "query-blank": "https://meridia.gg/p?a b=c d",
    "query-browser-set": "https://meridia.gg/?'\"<>`{}|^",
    "path-quote-and-braces": "https://meridia.gg/i/\"<>`{}",
    "path-not-ascii-and-nul": "https://127.0.0.1:27100/\u00e9\x80/a\0b",
}
for name, text in urls.items():
    put("url", name, text.encode("utf-8"))
put("url", "path-byte-above-ascii", b"https://meridia.gg/\xff\x80")
