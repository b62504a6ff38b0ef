import { readFileSync } from "node:fs";

/** Static export whose file names depend only on the source: the host embeds this output. */
const nextConfig = {
  output: "export",
  generateBuildId: async () => "palvix",
  images: { unoptimized: true },
  productionBrowserSourceMaps: false,
  poweredByHeader: false,
  // The settings card names the running version; VERSION is the one place it is written.
  env: { PALVIX_VERSION: readFileSync(new URL("../VERSION", import.meta.url), "utf8").trim() },
};

export default nextConfig;
