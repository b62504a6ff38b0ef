import { describe, expect, it } from "vitest";
import { PdfBuilder } from "../../../testing/fixtures";
import { makePdf } from "../../../testing/fixtures";
import {
  contentTags,
  makeStructuredPdf,
  readBack,
  rewrittenBy,
  type Producer,
} from "../../../testing/structuredPdfs";

/** Extract/Concat of (bytes, 0-based indices, file name) parts, as the builder runs it. */
async function concatenate(...parts: Array<[Uint8Array, number[], string]>): Promise<Uint8Array> {
  const builder = await PdfBuilder.create();
  for (const [bytes, indices, name] of parts) await builder.append(bytes, indices, name);
  return builder.save();
}

describe("Extract/Concat structure", () => {
  it.each<Producer>(["pdf-lib", "qpdf"])(
    "gives each file an entry holding its remapped outline (sources written by %s)",
    async (producer) => {
      const a = await rewrittenBy(producer, await makeStructuredPdf(1, "tex"));
      const b = await rewrittenBy(producer, await makeStructuredPdf(2, "office"));
      // Selections "3,1" and "2-4": output pages 103, 101, 202, 203, 204.
      const output = await concatenate([a, [2, 0], "a.pdf"], [b, [1, 2, 3], "b.pdf"]);

      expect(await readBack(output)).toEqual({
        pages: [103, 101, 202, 203, 204],
        // A new document: the sources' information and preferences stay behind.
        title: undefined,
        author: undefined,
        hasMetadata: false,
        hasViewerPreferences: false,
        outline: [
          [
            "a.pdf",
            1,
            [
              ["Intro", 2, [["Scope", 2]]],
              ["Body", 1],
              ["Site", null],
            ],
          ],
          // b's "Intro" page was not chosen; it leads where its kept child "Terms" does.
          [
            "b.pdf",
            3,
            [
              ["Intro", 3, [["Terms", 3]]],
              ["Body", 4, [["Detail", 5]]],
              ["Site", null],
            ],
          ],
        ],
        labels: ["1", "i", "ii", "1", "2"],
        // Renamed per source; names of pages not chosen are left out.
        names: { "1/cover": 2, "2/terms": 3, "2/detail": 5 },
        // Links between chosen pages land on the copies; others lose their destination.
        links: [[2], [1], [5], [null], [null]],
        // Both files have a field "name": each is renamed after its file. b's widget of
        // "name" on its page 1 stayed behind with that page.
        fields: { "1/name": [2, 1], "2/name": [4], note: [3] },
        annotationsOwned: true,
      });
      // Links and form widgets to other pages did not drag those pages into the file.
      expect(await contentTags(output)).toEqual([101, 103, 202, 203, 204]);
    },
  );

  it("points at the first copy of a page chosen twice, and gives each copy its own annotations", async () => {
    const a = await makeStructuredPdf(1, "tex");
    const output = await readBack(await concatenate([a, [0, 2, 0], "a.pdf"]));
    expect(output.pages).toEqual([101, 103, 101]);
    expect(output.links).toEqual([[2], [1], [2]]);
    expect(output.outline[0]).toEqual([
      "a.pdf",
      1,
      [
        ["Intro", 1, [["Scope", 1]]],
        ["Body", 2],
        ["Site", null],
      ],
    ]);
    expect(output.labels).toEqual(["i", "1", "i"]);
    expect(output.annotationsOwned).toBe(true);
  });

  it("labels pages of unlabelled sources by their place in the output", async () => {
    const labelled = await makeStructuredPdf(1, "tex");
    const output = await readBack(
      await concatenate(
        [await makePdf(2, 5), [1, 0], "plain.pdf"],
        [labelled, [3], "labelled.pdf"],
      ),
    );
    expect(output.labels).toEqual(["1", "2", "2"]);
    expect(output.outline.map(([title, page]) => [title, page])).toEqual([
      ["plain.pdf", 1],
      ["labelled.pdf", 3],
    ]);
    expect(await readBack(await concatenate([await makePdf(2, 5), [0], "x.pdf"]))).toMatchObject({
      labels: [],
      names: {},
      outline: [["x.pdf", 1]],
    });
  });

  it("takes a pdfunite merge as it is", async () => {
    const merged = await rewrittenBy(
      "pdfunite",
      await makeStructuredPdf(1, "tex"),
      await makeStructuredPdf(2, "office"),
    );
    // pdfunite leaves names and links pointing at page objects outside its page tree.
    const output = await readBack(await concatenate([merged, [7, 0], "merged.pdf"]));
    expect(output).toMatchObject({ pages: [204, 101], names: {}, links: [[null], [null]] });
  });
});
