/// <reference types="vite/client" />

declare const __VANTOR_BUILD_SETTINGS__: Record<string, unknown>;
declare const __VANTOR_TEST_BUILD__: boolean;
