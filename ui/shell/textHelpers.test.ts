import { shortenPath, splitJvmArgs } from "./textHelpers";

describe("splitJvmArgs", () => {
  it.each([
    ["", []],
    ["   \t ", []],
    ["-Xss2m    -XX:+UseG1GC", ["-Xss2m", "-XX:+UseG1GC"]],
    ['""', [""]],
    ["''", [""]],
    ['-Dname="two words"', ["-Dname=two words"]],
    ['"it\'s"', ["it's"]],
    ["'say \"hi\"'", ['say "hi"']],
    ['a"b c"d e', ["ab cd", "e"]],
    ['-Dunclosed="runs to end', ["-Dunclosed=runs to end"]],
    ["\\-a \\\"b", ["\\-a", "\\b"]],
    ["-a\n-b\t-c", ["-a", "-b", "-c"]],
  ])("%j → %j", (text, expected) => {
    expect(splitJvmArgs(text)).toEqual(expected);
  });
});

describe("shortenPath", () => {
  it.each([
    ["/home/ana/.local/share/gg.meridia.vantor-launcher", "home/ana/…/gg.meridia.vantor-launcher"],
    ["home/ana/.local/share", "home/ana/…/share"],
    ["/home/ana/data", "/home/ana/data"],
    ["/a//b/", "/a//b/"],
    ["//a///b//c//d", "a/b/…/d"],
    ["", ""],
  ])("%j → %j", (path, expected) => {
    expect(shortenPath(path)).toBe(expected);
  });
});
