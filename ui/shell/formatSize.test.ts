import { formatSize } from "./formatSize";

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
