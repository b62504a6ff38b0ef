import { expect, it } from "vitest";
import { PreviewUrl } from "./previewUrl";
import { droppedEntry, listedEntry } from "./testFixtures";

function tracker() {
  const alive = new Set<string>();
  let made = 0;
  const make = (kind: string) => {
    const url = `${kind}:${++made}`;
    alive.add(url);
    return url;
  };
  return {
    alive,
    urls: {
      createObjectURL: () => make("blob"),
      revokeObjectURL: (url: string) => alive.delete(url),
    },
    host: {
      previewPdfFile: async () => make("palvix-pdf"),
      releasePdfPreview: async (url: string) => (alive.delete(url), null),
    },
  };
}

it("keeps at most one preview URL alive, of either kind", async () => {
  const { alive, urls, host } = tracker();
  const preview = new PreviewUrl(host, urls);
  const dropped = droppedEntry("a.pdf", new Uint8Array(4), 1);
  const onDisk = { ...listedEntry("b.pdf", "/d/b.pdf"), pageCount: 2, identity: { ino: 1 } };

  expect(preview.show(dropped)).toBe("blob:1");
  expect(await preview.show(onDisk)).toBe("palvix-pdf:2");
  expect([...alive]).toEqual(["palvix-pdf:2"]);
  // Nothing to show for an entry on disk that was not read yet.
  expect(preview.show(listedEntry("c.pdf", "/d/c.pdf"))).toBe("");
  expect(alive.size).toBe(0);

  // A host URL that comes back after the preview moved on is given back at once.
  const late = preview.show(onDisk);
  expect(preview.show(dropped)).toBe("blob:4");
  expect(await late).toBeNull();
  expect([...alive]).toEqual(["blob:4"]);
  preview.release();
  expect(alive.size).toBe(0);
});
