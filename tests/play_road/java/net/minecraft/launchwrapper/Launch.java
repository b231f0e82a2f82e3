// Stands in for launchwrapper, the main class of Forge's older profiles (in a library of theirs):
// it reports how it was started, its --tweakClass among the game arguments.

package net.minecraft.launchwrapper;

public final class Launch {
  private Launch() {}

  public static void main(String[] args) throws Exception {
    playroad.GameReport.run(Launch.class.getName(), args);
  }
}
