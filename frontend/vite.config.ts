import { defineConfig } from "vite";

export default defineConfig({
  build: {
    // The page runs under a strict content-security policy: no inline scripts or styles.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
});
