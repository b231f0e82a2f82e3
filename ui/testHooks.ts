// Test builds only: exposes the page's logic modules to the end-to-end suites, which drive them
// inside the real shell against loopback stand-ins. Release builds drop this module entirely.

import * as identity from "./identity";
import * as servers from "./servers/session";
import * as manifests from "./servers/manifest";
import * as directory from "./servers/directory";
import * as catalogues from "./content/providerRegistry";
import * as catalogueHttp from "./content/catalogueHttpClient";
import * as compatibility from "./content/compatibility";
import * as pipeline from "./launch/installAndLaunch";
import * as ports from "./launch/launchPorts";
import * as pipelineHttp from "./launch/pipelineHttp";
import * as bridge from "./shell/bridge";
import * as http from "./shell/http";

declare global {
  interface Window {
    __vantorTestHooks?: Record<string, unknown>;
  }
}

export function installTestHooks(): void {
  window.__vantorTestHooks = Object.freeze({
    identity,
    servers,
    manifests,
    directory,
    catalogues,
    catalogueHttp,
    compatibility,
    pipeline,
    ports,
    pipelineHttp,
    bridge,
    http,
  });
}
