/** Static export whose file names depend only on the source: the host embeds this output. */
const nextConfig = {
  output: "export",
  generateBuildId: async () => "palvix",
  images: { unoptimized: true },
  productionBrowserSourceMaps: false,
  poweredByHeader: false,
};

export default nextConfig;
