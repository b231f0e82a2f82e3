// A stand-in for the game, driven by its arguments, each one command run in order:
//   out:N[:TEXT] / err:N[:TEXT]  N lines "TEXT i" (i from 1; TEXT defaults to "line") on stdout / stderr
//   raw-out:HEX / raw-err:HEX    the bytes written in hexadecimal, as they are
//   fill-out:N:SIZE[:END]        N times SIZE bytes: the letters a to z over and over, then END
//                                (hexadecimal; a line feed when missing, "-" for nothing)
//   echo:TEXT                    TEXT as one stdout line
//   args                         every argument as "arg=<argument>"
//   cwd                          "cwd=<working directory>"
//   prop:NAME / env:NAME         "NAME=<system property / environment variable>"
//   pid                          "pid=<process id>"
//   stdin                        "stdin=eof" when standard input is at its end at once
//   sleep:MS                     waits
//   await:PATH                   waits until the file exists
//   exit:CODE                    ends with that status (the streams are flushed first)
//   elapsed                      flushes, then "elapsed-ms=<milliseconds since main began>" on stderr
// Both streams are buffered and flushed before every wait and at the end.

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

public final class StandInGame {
  private static final OutputStream OUT = new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16);
  private static final OutputStream ERR = new BufferedOutputStream(new FileOutputStream(FileDescriptor.err), 1 << 16);

  private static void line(OutputStream stream, String text) throws IOException {
    stream.write(text.getBytes(StandardCharsets.UTF_8));
    stream.write('\n');
  }

  private static void flush() throws IOException {
    OUT.flush();
    ERR.flush();
  }

  private static byte[] hex(String text) {
    byte[] bytes = new byte[text.length() / 2];
    for (int i = 0; i < bytes.length; i++) {
      bytes[i] = (byte) Integer.parseInt(text.substring(2 * i, 2 * i + 2), 16);
    }
    return bytes;
  }

  public static void main(String[] args) throws Exception {
    long started = System.nanoTime();
    for (String command : args) {
      String[] parts = command.split(":", 3);
      String rest = command.indexOf(':') < 0 ? "" : command.substring(command.indexOf(':') + 1);
      switch (parts[0]) {
        case "out":
        case "err": {
          OutputStream stream = parts[0].equals("out") ? OUT : ERR;
          int count = Integer.parseInt(parts[1]);
          String text = parts.length > 2 ? parts[2] : "line";
          for (int i = 1; i <= count; i++) line(stream, text + " " + i);
          break;
        }
        case "fill-out": {
          String[] fill = command.split(":", 4);
          int count = Integer.parseInt(fill[1]);
          byte[] bytes = new byte[Integer.parseInt(fill[2])];
          for (int i = 0; i < bytes.length; i++) bytes[i] = (byte) ('a' + i % 26);
          byte[] end = fill.length < 4 ? new byte[] {'\n'} : fill[3].equals("-") ? new byte[0] : hex(fill[3]);
          for (int i = 0; i < count; i++) {
            OUT.write(bytes);
            OUT.write(end);
          }
          break;
        }
        case "raw-out": OUT.write(hex(rest)); break;
        case "raw-err": ERR.write(hex(rest)); break;
        case "echo": line(OUT, rest); break;
        case "args": for (String a : args) line(OUT, "arg=" + a); break;
        case "cwd": line(OUT, "cwd=" + Paths.get("").toAbsolutePath()); break;
        case "prop": line(OUT, rest + "=" + System.getProperty(rest)); break;
        case "env": line(OUT, rest + "=" + System.getenv(rest)); break;
        case "pid": line(OUT, "pid=" + ProcessHandle.current().pid()); break;
        case "stdin": line(OUT, System.in.read() < 0 ? "stdin=eof" : "stdin=data"); break;
        case "sleep": flush(); Thread.sleep(Long.parseLong(rest)); break;
        case "await": {
          flush();
          Path path = Paths.get(rest);
          while (!Files.exists(path)) Thread.sleep(5);
          break;
        }
        case "exit": flush(); System.exit(Integer.parseInt(rest)); break;
        case "elapsed": {
          flush();
          line(ERR, String.format(java.util.Locale.ROOT, "elapsed-ms=%.1f", (System.nanoTime() - started) / 1e6));
          break;
        }
        default: throw new IllegalArgumentException("unknown command " + command);
      }
    }
    flush();
  }
}
