// Stands in for a Forge or NeoForge installer: run as
//   java -jar installer.jar --installClient <game dir>
// it needs the launcher profile file the real installers need, then writes the version profile it
// carries (resource profile.json, its id in id.txt) and the libraries it carries (resources under
// libraries/, listed in libraries.txt) into the game directory, as the real ones do. Each run
// appends a line to "installer-runs.txt" in the game directory, so a test can count runs.

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

public final class StandInInstaller {
  private StandInInstaller() {}

  private static byte[] resource(String name) throws IOException {
    try (InputStream in = StandInInstaller.class.getResourceAsStream(name)) {
      if (in == null) throw new IOException("missing resource " + name);
      return in.readAllBytes();
    }
  }

  private static String text(String name) throws IOException {
    return new String(resource(name), StandardCharsets.UTF_8);
  }

  public static void main(String[] args) throws Exception {
    if (args.length != 2 || !args[0].equals("--installClient")) {
      System.err.println("usage: --installClient <dir>");
      System.exit(2);
    }
    Path dir = Paths.get(args[1]);
    Files.writeString(dir.resolve("installer-runs.txt"), "run\n", StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    System.out.println("Installing client into " + dir);
    if (!Files.isRegularFile(dir.resolve("launcher_profiles.json"))) {
      System.err.println("There is no minecraft launcher profile");
      System.exit(3);
    }
    for (String line : text("/libraries.txt").split("\n")) {
      if (line.isBlank()) continue;
      Path library = dir.resolve("libraries").resolve(line);
      Files.createDirectories(library.getParent());
      Files.write(library, resource("/libraries/" + line));
      System.out.println("Extracted " + line);
    }
    String id = text("/id.txt").trim();
    Path versions = dir.resolve("versions").resolve(id);
    Files.createDirectories(versions);
    Files.write(versions.resolve(id + ".json"), resource("/profile.json"));
    System.out.println("Successfully installed client profile " + id);
  }
}
