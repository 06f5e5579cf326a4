import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  // Served from the root of velmora://localhost; the host falls back to /index.html for routes.
  base: "/",
  build: { outDir: "dist", emptyOutDir: true, assetsDir: "assets" },
  test: {
    environment: "jsdom",
    setupFiles: ["testing/setup.ts"],
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**"],
  },
});
