// Stands in for the main class of Fabric's launcher (in the Fabric loader jar).

package net.fabricmc.loader.impl.launch.knot;

public final class KnotClient {
  private KnotClient() {}

  public static void main(String[] args) throws Exception {
    playroad.GameReport.run(KnotClient.class.getName(), args);
  }
}
