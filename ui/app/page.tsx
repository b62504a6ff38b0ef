import { PalvixScreen } from "@/components/PalvixScreen";

export default function Home() {
  return <PalvixScreen />;
}
