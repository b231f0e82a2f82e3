import { formatSize, formatSizeOf } from "./formatSize";

const MiB = 1_048_576;

describe("formatSize", () => {
  it.each([
    [0, "0 MB"],
    [-5, "0 MB"],
    [Number.NaN, "0 MB"],
    [1, "1 KB"],
    [1536, "2 KB"],
    [0.0999 * MiB, "102 KB"],
    [0.1 * MiB, "0.1 MB"],
    [MiB, "1.0 MB"],
    [3.4 * MiB, "3.4 MB"],
    [3.44 * MiB, "3.4 MB"],
    [9.96 * MiB, "10.0 MB"],
    [10 * MiB, "10 MB"],
    [249.6 * MiB, "250 MB"],
    [250.4 * MiB, "250 MB"],
    [1023.6 * MiB, "1024 MB"],
    [1024 * MiB, "1.0 GB"],
    [1.5 * 1024 * MiB, "1.5 GB"],
    [1.54 * 1024 * MiB, "1.5 GB"],
  ])("%d bytes → %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("formatSizeOf", () => {
  it.each([
    ["nothing yet of a small total", 0, 200, "0 KB / 1 KB"],
    ["nothing yet of megabytes", 0, 2 * MiB, "0 MB / 2.0 MB"],
    ["kilobytes done of megabytes", 40 * 1024, 301 * MiB, "0 MB / 301 MB"],
    ["megabytes of megabytes", 13 * MiB, 301 * MiB, "13 MB / 301 MB"],
    ["megabytes of gigabytes", 300 * MiB, 2 * 1024 * MiB, "0.3 GB / 2.0 GB"],
    ["more done than announced", 30 * 1024, 20 * 1024, "30 KB / 20 KB"],
    ["no total at all", 0, 0, "0 MB / 0 MB"],
  ])("%s", (_case, done, total, text) => {
    expect(formatSizeOf(done, total)).toBe(text);
  });
});
