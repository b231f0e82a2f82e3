// Stands in for the main class of Forge's and NeoForge's launcher (in a library their installers place).

package cpw.mods.bootstraplauncher;

public final class BootstrapLauncher {
  private BootstrapLauncher() {}

  public static void main(String[] args) throws Exception {
    playroad.GameReport.run(BootstrapLauncher.class.getName(), args);
  }
}
