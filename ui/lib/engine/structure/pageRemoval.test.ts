import { PDFDict, PDFDocument, PDFName, type PDFRef } from "@cantoo/pdf-lib";
import { describe, expect, it } from "vitest";
import { countPages, withoutPages } from "../../../testing/fixtures";
import {
  contentTags,
  makeStructuredPdf,
  readBack,
  rewrittenBy,
  type DestinationStyle,
  type Producer,
  type Readback,
} from "../../../testing/structuredPdfs";

const shapes: Array<[DestinationStyle, Producer]> = [
  ["tex", "pdf-lib"],
  ["office", "pdf-lib"],
  ["tex", "qpdf"],
  ["office", "qpdf"],
];

// The fixture's pages are 101-104; see makeStructuredPdf for what leads where.
const cases: Array<
  [
    string,
    number[],
    Omit<
      Readback,
      "title" | "author" | "hasMetadata" | "hasViewerPreferences" | "annotationsOwned"
    >,
  ]
> = [
  [
    "page 1",
    [0],
    {
      pages: [102, 103, 104],
      // "Intro" lost its page but keeps a child, so it leads where "Terms" does.
      outline: [
        ["Intro", 1, [["Terms", 1]]],
        ["Body", 2, [["Detail", 3]]],
        ["Site", null],
      ],
      labels: ["ii", "1", "2"],
      names: { terms: 1, detail: 3 },
      // Page 3's link went to page 1, page 4's to the name "cover" on page 1.
      links: [[3], [null], [null]],
      fields: { name: [2], note: [1] },
      // It opened at page 1, which is gone: it opens where viewers start.
      opensAt: undefined,
    },
  ],
  [
    "pages 2 and 4",
    [1, 3],
    {
      pages: [101, 103],
      outline: [
        ["Intro", 1, [["Scope", 1]]],
        ["Body", 2],
        ["Site", null],
      ],
      labels: ["i", "1"],
      names: { cover: 1 },
      links: [[2], [1]],
      fields: { name: [1, 2] },
      opensAt: 1,
    },
  ],
];

describe("removePages", () => {
  describe.each(shapes)("of a %s-style file written by %s", (style, producer) => {
    it.each(cases)(
      "removes %s and keeps the rest of the document",
      async (_, removed, expected) => {
        const source = await rewrittenBy(producer, await makeStructuredPdf(1, style));
        const output = await withoutPages(source, removed);
        expect(await readBack(output)).toEqual({
          ...expected,
          title: "Manual 1",
          author: "Author 1",
          hasMetadata: true,
          hasViewerPreferences: true,
          annotationsOwned: true,
        });
        // The kept pages' content is there, and nothing of the removed pages.
        expect(await contentTags(output)).toEqual(expected.pages);
      },
    );
  });

  it("takes a file pdfunite wrote as it is", async () => {
    // pdfunite writes new page objects but leaves the names and links pointing at the old ones,
    // lists a form field it did not write, and puts a trailer /Size that qpdf warns of.
    const source = await rewrittenBy("pdfunite", await makeStructuredPdf(1, "tex"));
    const output = await readBack(await withoutPages(source, [0]));
    expect(output).toMatchObject({
      pages: [102, 103, 104],
      names: { cover: null, terms: null, detail: null },
      links: [[null], [null], [null]],
      fields: {},
    });
  });

  it("prunes a nested page tree whose pages inherit their size", async () => {
    const document = await PDFDocument.create();
    const { context } = document;
    const root = document.catalog.get(PDFName.of("Pages"))!;
    const kids = [0, 1].map((branch) => {
      const node = context.nextRef();
      const pages = [1, 2].map((n) =>
        context.register(context.obj({ Type: "Page", Parent: node, Resources: {} })),
      );
      const width = 100 * (branch + 1);
      context.assign(
        node,
        context.obj({
          Type: "Pages",
          Parent: root,
          Kids: pages,
          Count: 2,
          MediaBox: [0, 0, width, 400],
        }),
      );
      return node;
    });
    const tree = document.catalog.Pages();
    tree.set(PDFName.of("Kids"), context.obj(kids));
    tree.set(PDFName.of("Count"), context.obj(4));
    const source = await document.save({ addDefaultPage: false });

    // A branch that loses all its pages goes; one that keeps some keeps what they inherit.
    for (const [removed, widths] of [
      [
        [2, 3],
        [100, 100],
      ],
      [
        [1, 2],
        [100, 200],
      ],
      [[0, 1, 2], [200]],
    ]) {
      const output = await withoutPages(source, removed);
      expect((await readBack(output)).pages).toEqual(widths);
    }
  });

  it("removes the chosen places of a page or branch the page tree names twice", async () => {
    // Pages 101 and 102; the tree lists 101, 102, 101: readers show three pages.
    const repeatedPage = await pageTree((context, [p1, p2], root) => {
      return { kids: [p1, p2, p1], count: 3, parentOf: root };
    });
    // A branch holding page 101 and, beside it, page 102; the root lists the branch twice.
    const repeatedBranch = await pageTree((context, [p1, p2], root) => {
      const branch = context.register(
        context.obj({ Type: "Pages", Parent: root, Kids: [p1], Count: 1 }),
      );
      return { kids: [branch, p2, branch], count: 3, parentOf: branch };
    });
    expect(await countPages(repeatedPage)).toBe(3);
    expect(await countPages(repeatedBranch)).toBe(3);
    for (const [source, removed, widths] of [
      [repeatedPage, [0], [102, 101]],
      [repeatedPage, [2], [101, 102]],
      [repeatedPage, [0, 2], [102]],
      [repeatedPage, [1], [101, 101]],
      [repeatedBranch, [0], [102, 101]],
      [repeatedBranch, [2], [101, 102]],
      [repeatedBranch, [0, 2], [102]],
    ] as const) {
      const output = await withoutPages(source, [...removed]);
      expect(await countPages(output), `${removed}`).toBe(widths.length);
      // qpdf warns of a page listed twice (and splits it): the rest is read where it does not.
      if (new Set(widths).size === widths.length) {
        expect((await readBack(output)).pages, `${removed}`).toEqual(widths);
        expect(await contentTags(output), `${removed}`).toEqual([...widths].sort());
      }
    }
  }, 60_000);
});

/** A document of pages 101 and 102 (one content stream each) under the root `arrange` makes. */
async function pageTree(
  arrange: (
    context: PDFDocument["context"],
    pages: PDFRef[],
    root: PDFRef,
  ) => { kids: PDFRef[]; count: number; parentOf: PDFRef },
): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  const { context } = document;
  const root = document.catalog.get(PDFName.of("Pages")) as PDFRef;
  const pages = [101, 102].map((width) => {
    const content = context.register(context.stream(`% content of page ${width}\n`));
    return context.register(
      context.obj({
        Type: "Page",
        Parent: root,
        MediaBox: [0, 0, width, 400],
        Resources: {},
        Contents: content,
      }),
    );
  });
  const { kids, count, parentOf } = arrange(context, pages, root);
  context.lookup(pages[0], PDFDict).set(PDFName.of("Parent"), parentOf);
  const tree = document.catalog.Pages();
  tree.set(PDFName.of("Kids"), context.obj(kids));
  tree.set(PDFName.of("Count"), context.obj(count));
  return document.save({ addDefaultPage: false });
}
