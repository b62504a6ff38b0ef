// A short, fixed replay of the engine's fuzz harness; `make fuzz` runs it as a campaign for
// PALVIX_FUZZ_SECONDS with fresh seeds.

import { writeFile } from "node:fs/promises";
import { beforeAll, expect, it } from "vitest";
import { fuzzOnce, mutate, randomSource } from "../../testing/engineFuzz";
import { makeProtectedCases, PROTECTED_CASES } from "../../testing/protectedPdfs";

const campaignSeconds = Number(process.env.PALVIX_FUZZ_SECONDS ?? 0);

let seeds: Array<{ name: string; bytes: Uint8Array; password?: string }>;
beforeAll(async () => {
  const made = await makeProtectedCases();
  seeds = PROTECTED_CASES.map(({ name, password }) => ({ name, bytes: made.get(name)!, password }));
}, 60_000);

async function run(seed: number): Promise<string | null> {
  const random = randomSource(seed);
  const { bytes, password } = seeds[random(seeds.length)];
  const input = mutate(bytes, random);
  const found = await fuzzOnce(input, password);
  if (found === null) return null;
  const file = `${process.env.TMPDIR ?? "/tmp"}/palvix-engine-fuzz-${seed}.pdf`;
  await writeFile(file, input);
  return `seed ${seed} (input kept in ${file}):\n${found}`;
}

it(
  "reads mutated PDFs without engine text, hangs or broken output",
  async () => {
    const found: string[] = [];
    if (campaignSeconds > 0) {
      const until = Date.now() + campaignSeconds * 1000;
      let runs = 0;
      for (let seed = Date.now() % 1_000_000_000; Date.now() < until; seed++, runs++) {
        const failure = await run(seed);
        if (failure) found.push(failure);
      }
      console.log(`engine fuzz: ${runs} inputs in ${campaignSeconds}s`);
    } else {
      for (let seed = 1; seed <= 40; seed++) {
        const failure = await run(seed);
        if (failure) found.push(failure);
      }
    }
    expect(found).toEqual([]);
  },
  Math.max(campaignSeconds * 1000 * 2, 240_000),
);
