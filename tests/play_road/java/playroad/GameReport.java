// What every stand-in game client does once started: it reports how it was started, the way a
// launcher test can check it.
//   - the whole command line (from /proc/self/cmdline, NUL-separated) into "launch-cmdline.txt"
//     in its working directory, so the test sees exactly what the JVM was given;
//   - on standard output: "main=<its main class>", each game argument as "arg=<argument>" (the one
//     after --accessToken as "arg=(access token)": a game does not print its token), then
//     "classpath-ok entries=N" when every class path entry is a file, else one
//     "classpath-missing=<entry>" per missing entry and "classpath-broken", then each file under
//     java.library.path as "native=<relative path>", a few "game line i", and "game-end";
//   - on standard error: "game stderr: <main class>".
// Started with -Dlog4j.configurationFile=<path>, it reports the log configuration it was handed
// as a game's log4j reads it: "log-config=<path> sha1=<SHA-1 of the file>" when the file is there,
// else "log-config-missing=<path>"; without the property, "log-config-none".
// Started with -Dplayroad.asset=<name>, it first looks for that asset under the --assetsDir it was
// given, as an old game reads its sounds and languages: "asset=<path>" when the file is there,
// else "asset-missing=<path>", "game-end" and exit status 3.
// Two properties a test may pass among the player's JVM arguments make it behave like a game
// that stays:
//   - playroad.flood=N: N more lines "flood line i" on standard output, as fast as it can;
//   - playroad.linger=true: then a warning and an error line on standard output, an exception
//     with a stack frame on standard error, "game waiting", and it waits until it is stopped.

package playroad;

import java.io.File;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

public final class GameReport {
  private GameReport() {}

  public static void run(String mainClass, String[] args) throws IOException {
    Files.write(Paths.get("launch-cmdline.txt"), Files.readAllBytes(Paths.get("/proc/self/cmdline")));
    PrintStream out = System.out;
    out.println("main=" + mainClass);

    String logConfig = System.getProperty("log4j.configurationFile");
    if (logConfig == null) {
      out.println("log-config-none");
    } else if (Files.isRegularFile(Paths.get(logConfig))) {
      out.println("log-config=" + logConfig + " sha1=" + sha1(Files.readAllBytes(Paths.get(logConfig))));
    } else {
      out.println("log-config-missing=" + logConfig);
    }

    String asset = System.getProperty("playroad.asset");
    if (asset != null) {
      String assetsDir = "";
      for (int i = 0; i + 1 < args.length; i++) {
        if (args[i].equals("--assetsDir")) assetsDir = args[i + 1];
      }
      Path named = Paths.get(assetsDir, asset);
      boolean present = !assetsDir.isEmpty() && Files.isRegularFile(named);
      out.println((present ? "asset=" : "asset-missing=") + named);
      if (!present) {
        out.println("game-end");
        out.flush();
        System.exit(3);
      }
    }
    boolean token = false;
    for (String arg : args) {
      out.println("arg=" + (token ? "(access token)" : arg));
      token = arg.equals("--accessToken");
    }

    int entries = 0;
    int missing = 0;
    for (String entry : System.getProperty("java.class.path", "").split(File.pathSeparator)) {
      entries++;
      if (!new File(entry).isFile()) {
        missing++;
        out.println("classpath-missing=" + entry);
      }
    }
    out.println(missing == 0 ? "classpath-ok entries=" + entries : "classpath-broken");

    Path natives = Paths.get(System.getProperty("java.library.path", "").split(File.pathSeparator)[0]);
    if (Files.isDirectory(natives)) {
      try (Stream<Path> walk = Files.walk(natives)) {
        List<String> files = walk.filter(Files::isRegularFile)
            .map(p -> natives.relativize(p).toString())
            .sorted()
            .collect(Collectors.toList());
        for (String file : files) out.println("native=" + file);
      }
    }

    System.err.println("game stderr: " + mainClass);
    for (int i = 1; i <= 3; i++) out.println("game line " + i);
    out.println("game-end");
    out.flush();

    int flood = Integer.getInteger("playroad.flood", 0);
    for (int i = 1; i <= flood; i++) out.println("flood line " + i);
    out.flush();
    if (Boolean.getBoolean("playroad.linger")) linger(out);
  }

  private static String sha1(byte[] bytes) {
    try {
      StringBuilder hex = new StringBuilder();
      for (byte b : MessageDigest.getInstance("SHA-1").digest(bytes)) hex.append(String.format("%02x", b));
      return hex.toString();
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  private static void linger(PrintStream out) {
    out.println("[Render thread/WARN]: stand-in warning");
    out.println("[Render thread/ERROR]: stand-in error");
    out.flush();
    System.err.println("java.lang.IllegalStateException: stand-in failure");
    System.err.println("\tat playroad.GameReport.linger(GameReport.java)");
    System.err.flush();
    out.println("game waiting");
    out.flush();
    while (true) {
      try {
        Thread.sleep(60_000);
      } catch (InterruptedException ignored) {
        // A game ends when it is stopped, not when it is interrupted.
      }
    }
  }
}
