// A small W3C WebDriver client over fetch, enough to drive the application through
// WebKitWebDriver: sessions, windows, script execution.

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`WebDriver ${status}: ${value?.error ?? "error"}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.value = value;
  }
}

export class WebDriver {
  constructor(baseUrl) {
    this.baseUrl = baseUrl.replace(/\/$/, "");
  }

  async request(method, path, body) {
    const response = await fetch(this.baseUrl + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    const parsed = text ? JSON.parse(text) : {};
    if (!response.ok) throw new WebDriverError(response.status, parsed.value);
    return parsed.value;
  }

  async newSession(capabilities) {
    const value = await this.request("POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    return new Session(this, value.sessionId);
  }

  async status() {
    return this.request("GET", "/status");
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  call(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  windowHandles() {
    return this.call("GET", "/window/handles");
  }
  windowHandle() {
    return this.call("GET", "/window");
  }
  switchToWindow(handle) {
    return this.call("POST", "/window", { handle });
  }
  url() {
    return this.call("GET", "/url");
  }
  title() {
    return this.call("GET", "/title");
  }
  // Runs `script` as a function body; `arguments` holds `args`.
  execute(script, args = []) {
    return this.call("POST", "/execute/sync", { script, args });
  }
  // The last argument of an asynchronous script is its callback.
  executeAsync(script, args = []) {
    return this.call("POST", "/execute/async", { script, args });
  }
  // Real input through the driver: the page sees trusted events.
  performActions(actions) {
    return this.call("POST", "/actions", { actions });
  }
  async pressKey(key) {
    await this.performActions([{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }]);
  }
  setTimeouts(timeouts) {
    return this.call("POST", "/timeouts", timeouts);
  }
  async delete() {
    await this.driver.request("DELETE", `/session/${this.id}`);
  }
}
