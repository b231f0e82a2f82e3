import { pingNativeShell } from "./shell/bridge";

const root = document.getElementById("root");
if (!root) throw new Error("Launcher root element #root not found");
root.textContent = "Vantor Launcher";
void pingNativeShell();
