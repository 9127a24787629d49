import { describe, expect, it } from "vitest";
import { glassClassName, mergeClassNames } from "./classNames";

describe("mergeClassNames", () => {
  it.each([
    ["a later padding wins", ["px-2 py-1", "px-4"], "py-1 px-4"],
    ["a later text colour wins", ["text-[#141414]", "text-white"], "text-white"],
    ["falsy entries are dropped", ["a", false, null, undefined, "", 0, "b"], "a b"],
    ["lists and condition maps", [["flex", ["gap-2"]], { hidden: false, "opacity-50": true }], "flex gap-2 opacity-50"],
    ["unrelated classes are kept in order", ["rounded-md border", "shadow"], "rounded-md border shadow"],
  ])("%s", (_name, inputs, expected) => {
    expect(mergeClassNames(...(inputs as never[]))).toBe(expected);
  });
});

describe("glassClassName", () => {
  it.each([
    [[], "sorvantide-liquid-glass sorvantide-liquid-glass--regular"],
    [["clear"], "sorvantide-liquid-glass sorvantide-liquid-glass--clear"],
    [["regular", "sorvantide-dialog-glass", "", undefined, "p-4"], "sorvantide-liquid-glass sorvantide-liquid-glass--regular sorvantide-dialog-glass p-4"],
  ])("%j", (args, expected) => {
    expect(glassClassName(...(args as never[]))).toBe(expected);
  });
});
