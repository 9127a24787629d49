import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Toaster } from "sonner";
import * as bridge from "../bridge";
import type { CheckPageSlotProps } from "./checkPageSlot";
import { CheckWorkspace } from "./CheckWorkspace";
import { ModeSwitch } from "./ModeSwitch";
import { TitleBar } from "./TitleBar";
import { UiLanguageSwitch } from "../i18n";

vi.mock("../bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge")>()),
  toggleMaximize: vi.fn(async () => {}),
  isMaximized: vi.fn(async () => false),
  startDragging: vi.fn(async () => {}),
  minimize: vi.fn(async () => {}),
  close: vi.fn(async () => {}),
}));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("ModeSwitch", () => {
  it("answers AI Translation with a Coming soon toast and never changes the mode", async () => {
    const onModeChange = vi.fn();
    render(
      <>
        <ModeSwitch activeMode="check" language="en" onModeChange={onModeChange} translateDisabled />
        <Toaster />
      </>,
    );
    const translate = screen.getByRole("tab", { name: "AI Translation" });
    expect(translate.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(translate);
    fireEvent.click(screen.getByRole("tab", { name: "AI Check" }));
    expect(await screen.findByText("Coming soon")).toBeTruthy();
    expect(onModeChange).not.toHaveBeenCalled();
    expect(screen.getByRole("tablist", { name: "Sorvantide mode" })).toBeTruthy();
  });

  it("speaks the interface language", () => {
    render(<ModeSwitch activeMode="check" language="de" onModeChange={() => {}} translateDisabled />);
    expect(screen.getByRole("tab", { name: "KI-Prüfung" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("TitleBar", () => {
  it("toggles maximise on a double click of the empty bar, not of a button, and reads the state back", async () => {
    vi.mocked(bridge.isMaximized).mockResolvedValue(true);
    const view = render(<TitleBar mode="check" brandVisible />);
    await act(async () => {});
    fireEvent.doubleClick(screen.getByRole("button", { name: "Minimize" }));
    expect(bridge.toggleMaximize).not.toHaveBeenCalled();

    fireEvent.doubleClick(view.container.querySelector(".sorvantide-titlebar-brand")!);
    await act(async () => {});
    expect(bridge.toggleMaximize).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Restore" })).toBeTruthy();
    expect(document.documentElement.dataset.windowMaximized).toBe("true");
    view.unmount();
    expect(document.documentElement.hasAttribute("data-window-maximized")).toBe(false);
  });

  it("drags once the pointer moves after a first primary press of the bar, never from a button, a second press or a click", () => {
    const view = render(<TitleBar mode="check" brandVisible />);
    const bar = view.container.querySelector(".sorvantide-titlebar-brand")!;
    const moveTo = (screenX: number, buttons = 1) => fireEvent.mouseMove(window, { screenX, screenY: 5, buttons });
    fireEvent.mouseDown(screen.getByRole("button", { name: "Close" }), { button: 0, detail: 1, screenX: 0, screenY: 5 });
    moveTo(40);
    fireEvent.mouseDown(bar, { button: 2, detail: 1, screenX: 0, screenY: 5 });
    moveTo(40);
    fireEvent.mouseDown(bar, { button: 0, detail: 2, screenX: 0, screenY: 5 });
    moveTo(40);
    // A click: press and release without travelling, then the pointer moves on freely.
    fireEvent.mouseDown(bar, { button: 0, detail: 1, screenX: 0, screenY: 5 });
    moveTo(1);
    fireEvent.mouseUp(window, { button: 0 });
    moveTo(40, 0);
    expect(bridge.startDragging).not.toHaveBeenCalled();

    fireEvent.mouseDown(bar, { button: 0, detail: 1, screenX: 0, screenY: 5 });
    moveTo(2);
    expect(bridge.startDragging).not.toHaveBeenCalled();
    moveTo(10);
    moveTo(20);
    expect(bridge.startDragging).toHaveBeenCalledTimes(1);
  });

  it("logs a failed window action with the operation's name", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(bridge.minimize).mockRejectedValueOnce("Command plugin:window|minimize not allowed by ACL");
    render(<TitleBar mode="check" brandVisible />);
    fireEvent.click(screen.getByRole("button", { name: "Minimize" }));
    await act(async () => {});
    expect(error).toHaveBeenCalledWith("Window action failed: minimize", "Command plugin:window|minimize not allowed by ACL");
  });

  it("hides its brand from assistive technology until the landing shows it", () => {
    const view = render(<TitleBar mode="check" brandVisible={false} />);
    const brand = view.container.querySelector(".sorvantide-titlebar-brand")!;
    expect(brand.className).toContain("is-hidden");
    expect(brand.getAttribute("aria-hidden")).toBe("true");
  });
});

describe("CheckWorkspace", () => {
  const pages: CheckPageSlotProps[] = [];
  const RecordingPage = (props: CheckPageSlotProps) => {
    pages.push(props);
    return <div>{props.guideWorkspace ? "practice" : "mine"}</div>;
  };
  const request = { requestId: "r1", filePath: "/tmp/a.sdlxliff" };

  it("shows only the user's page, active and with the pending request, while the guide is closed", () => {
    pages.length = 0;
    const view = render(<CheckWorkspace incomingCheckRequest={request} onIncomingCheckHandled={() => {}} CheckPage={RecordingPage} />);
    expect(view.container.querySelector("[data-guide-workspace]")).toBeNull();
    expect(pages.at(-1)).toMatchObject({ active: true, guideWorkspace: false, incomingCheckRequest: request });
  });

  it("while the guide is open keeps the user's page mounted but hidden, inert, inactive and without the request", () => {
    pages.length = 0;
    const view = render(<CheckWorkspace guideOpen incomingCheckRequest={request} onIncomingCheckHandled={() => {}} CheckPage={RecordingPage} />);
    const user = view.container.querySelector<HTMLElement>("[data-user-workspace]")!;
    expect(user.hidden).toBe(true);
    expect(user.getAttribute("aria-hidden")).toBe("true");
    expect(user.hasAttribute("inert")).toBe(true);
    expect(view.container.querySelector("[data-guide-workspace]")?.textContent).toBe("practice");
    const userPage = pages.filter((page) => !page.guideWorkspace).at(-1);
    expect(userPage).toMatchObject({ active: false, incomingCheckRequest: null });
  });
});

describe("UiLanguageSwitch", () => {
  it("lists the seven languages, marks the current one, and reports a choice", () => {
    const onChange = vi.fn();
    render(<UiLanguageSwitch value="fr" onChange={onChange} />);
    const button = screen.getByRole("button", { name: "Interface language" });
    expect(button.textContent).toBe("Français");
    fireEvent.click(button);
    const items = screen.getAllByRole("menuitemradio");
    expect(items.map((item) => item.textContent)).toEqual(["中文", "English", "Deutsch", "日本語", "한국어", "Français", "Español"]);
    expect(items.filter((item) => item.getAttribute("aria-checked") === "true").map((item) => item.textContent)).toEqual(["Français"]);
    fireEvent.click(items[3]);
    expect(onChange).toHaveBeenCalledWith("ja");
  });

  it("takes the menu away as soon as a language is chosen, without fading it out over the page", () => {
    render(<UiLanguageSwitch value="en" onChange={() => {}} />);
    fireEvent.click(screen.getByRole("button", { name: "Interface language" }));
    fireEvent.click(screen.getAllByRole("menuitemradio")[2]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows 中文 for an unknown value and closes on a mouse-down outside", async () => {
    render(<UiLanguageSwitch value={"xx" as never} onChange={() => {}} />);
    const button = screen.getByRole("button", { name: "Interface language" });
    expect(button.textContent).toBe("中文");
    fireEvent.click(button);
    expect(screen.getByRole("menu", { name: "Interface languages" })).toBeTruthy();
    fireEvent.mouseDown(document.body);
    await vi.waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
  });
});
