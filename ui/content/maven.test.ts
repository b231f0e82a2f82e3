import { mavenPath } from "./maven";

describe("a coordinate that would leave its place under the libraries", () => {
  it.each([
    ["a:b-c:../../x", 'a part holding "/"'],
    ["a:b:..", 'the part ".."'],
    ["a:..:1", 'the part ".."'],
    ["a:b:1:..", 'the part ".."'],
    ["a:b:1@..", 'the part ".."'],
    ["org...evil:b:1", "an empty part"],
    ["a:.:1", 'the part "."'],
    ["a:b:.", 'the part "."'],
    ["a:b:1:.", 'the part "."'],
    ["org..evil:b:1", "an empty part"],
    ["a.:b:1", "an empty part"],
    ["a::1", "an empty part"],
    ["a:b:", "an empty part"],
    ["a:b", "an empty part"],
    ["a:b:1:", "an empty part"],
    ["a:b:1@", "an empty part"],
    ["a:b\\..\\x:1", 'a part holding "\\"'],
    ["a:b:1:x/y", 'a part holding "/"'],
    ["a:b:1@x/y", 'a part holding "/"'],
    ["a:b\0:1", "a part holding NUL"],
    ["a:b:1@jar\0", "a part holding NUL"],
  ])("%j is refused: its coordinate has %s", (coordinate, problem) => {
    expect(() => mavenPath(coordinate)).toThrow(`The library ${coordinate} cannot be placed: its coordinate has ${problem}.`);
  });

  // A group's dots become folders: a leading one, or no group at all, starts the path at the root.
  it.each(["/etc:passwd:1", "\\\\host\\share:b:1", "\\x:b:1", ":b:1", ".a:b:1", "..:b:1"])("%j is refused: its path would be absolute", (coordinate) => {
    expect(() => mavenPath(coordinate)).toThrow(`The library ${coordinate} cannot be placed: its path would be absolute.`);
  });
});
