import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { useRef } from "react";
import { useClickOutside } from "./useClickOutside";

function Popup({ active, onOutside }: { active: boolean; onOutside: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useClickOutside(ref, active, onOutside);
  return (
    <div>
      <div ref={ref} data-testid="popup">
        <span data-testid="inside" />
      </div>
      <span data-testid="outside" />
      <div data-sorvantide-combobox>
        <span data-testid="combobox" />
      </div>
      <button data-sorvantide-popover-trigger data-testid="trigger" />
    </div>
  );
}

afterEach(cleanup);

describe("useClickOutside", () => {
  it.each([
    ["outside", 1],
    ["inside", 0],
    ["combobox", 0],
    ["trigger", 0],
  ])("a mouse-down on %s calls back %i time(s)", (target, calls) => {
    const onOutside = vi.fn();
    const view = render(<Popup active onOutside={onOutside} />);
    fireEvent.mouseDown(view.getByTestId(target));
    expect(onOutside).toHaveBeenCalledTimes(calls);
  });

  it("does nothing while inactive", () => {
    const onOutside = vi.fn();
    const view = render(<Popup active={false} onOutside={onOutside} />);
    fireEvent.mouseDown(view.getByTestId("outside"));
    expect(onOutside).not.toHaveBeenCalled();
  });
});
