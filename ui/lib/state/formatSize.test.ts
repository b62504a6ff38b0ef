import { expect, it } from "vitest";
import { formatSize } from "./formatSize";

it.each<[number, string]>([
  [0, "1 KB"],
  [511, "1 KB"],
  [1536, "2 KB"],
  [2559, "2 KB"],
  [250_880, "245 KB"],
  [1_048_575, "1024 KB"],
  [1_048_576, "1.0 MB"],
  [1_310_720, "1.3 MB"],
  [1_101_005, "1.1 MB"],
  [1_101_004, "1.0 MB"],
  [1_153_434, "1.1 MB"],
  [10_433_331, "9.9 MB"],
  [10_433_332, "10.0 MB"],
  [5 * 1024 ** 3, "5120.0 MB"],
])("formatSize(%d) is %j", (bytes, text) => {
  expect(formatSize(bytes)).toBe(text);
});
