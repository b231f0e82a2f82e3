// Stands in for the main class of the vanilla client.

package net.minecraft.client.main;

public final class Main {
  private Main() {}

  public static void main(String[] args) throws Exception {
    playroad.GameReport.run(Main.class.getName(), args);
  }
}
