import "./styles/fonts";
import "./styles/index.css";
import { startPage } from "./shell/startPage";
import { installTestHooks } from "./testHooks";

if (__VANTOR_TEST_BUILD__) installTestHooks();
startPage();
