package org.languagetool.server;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A stand-in grammar server for tests: it answers the two endpoints the application uses
 * and a few of its own so a test can see how it was started and how it was called.
 *
 * GET  /v2/languages      the languages, after STAND_IN_READY_DELAY_MS since the start
 * POST /v2/check          matches for the words "teh" (typo) and "are" after "sensors"
 *                         ... the text may carry directives: "[sleep:N]" waits N ms,
 *                         "[status:N]" answers with status N
 * GET  /stand-in/argv     the command line and class path, one per line
 * GET  /stand-in/requests every check form received, as JSON
 * GET  /stand-in/stats    {"maxInFlight": n}
 */
public final class HTTPServer {
  private static final List<String> forms = new ArrayList<>();
  private static final AtomicInteger inFlight = new AtomicInteger();
  private static final AtomicInteger maxInFlight = new AtomicInteger();
  private static String[] arguments = new String[0];
  private static long startedAt;
  private static long readyDelay;

  public static void main(String[] args) throws IOException {
    arguments = args;
    startedAt = System.currentTimeMillis();
    readyDelay = Long.parseLong(envOr("STAND_IN_READY_DELAY_MS", "0"));
    int port = 8081;
    for (int i = 0; i < args.length - 1; i++) {
      if (args[i].equals("--port")) port = Integer.parseInt(args[i + 1]);
    }
    HttpServer server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), port), 64);
    server.setExecutor(Executors.newFixedThreadPool(32));
    server.createContext("/v2/languages", HTTPServer::languages);
    server.createContext("/v2/check", HTTPServer::check);
    server.createContext("/stand-in/argv", HTTPServer::argv);
    server.createContext("/stand-in/requests", HTTPServer::requests);
    server.createContext("/stand-in/stats", exchange ->
        send(exchange, 200, "{\"maxInFlight\":" + maxInFlight.get() + "}"));
    server.start();
  }

  private static String envOr(String name, String fallback) {
    String value = System.getenv(name);
    return value == null || value.isEmpty() ? fallback : value;
  }

  private static void languages(HttpExchange exchange) throws IOException {
    if (System.currentTimeMillis() - startedAt < readyDelay) {
      send(exchange, 503, "starting");
      return;
    }
    send(exchange, 200, "[{\"name\":\"German\",\"code\":\"de\",\"longCode\":\"de-DE\"},"
        + "{\"name\":\"English\",\"code\":\"en\",\"longCode\":\"en-US\"}]");
  }

  private static void argv(HttpExchange exchange) throws IOException {
    StringBuilder out = new StringBuilder();
    for (String arg : arguments) out.append("arg:").append(arg).append('\n');
    out.append("classpath:").append(System.getProperty("java.class.path")).append('\n');
    out.append("pid:").append(ProcessHandle.current().pid()).append('\n');
    out.append("xmx:").append(Runtime.getRuntime().maxMemory()).append('\n');
    send(exchange, 200, out.toString());
  }

  private static void requests(HttpExchange exchange) throws IOException {
    StringBuilder out = new StringBuilder("[");
    synchronized (forms) {
      for (int i = 0; i < forms.size(); i++) {
        if (i > 0) out.append(',');
        out.append(quote(forms.get(i)));
      }
    }
    send(exchange, 200, out.append(']').toString());
  }

  private static void check(HttpExchange exchange) throws IOException {
    int now = inFlight.incrementAndGet();
    maxInFlight.accumulateAndGet(now, Math::max);
    try {
      String body = new String(readAll(exchange.getRequestBody()), StandardCharsets.UTF_8);
      synchronized (forms) {
        forms.add(body);
      }
      Map<String, String> form = parseForm(body);
      String text = form.getOrDefault("text", "");
      Matcher sleep = Pattern.compile("\\[sleep:(\\d+)\\]").matcher(text);
      if (sleep.find()) {
        try {
          Thread.sleep(Long.parseLong(sleep.group(1)));
        } catch (InterruptedException ignored) {
          Thread.currentThread().interrupt();
        }
      }
      Matcher status = Pattern.compile("\\[status:(\\d+)\\]").matcher(text);
      if (status.find()) {
        send(exchange, Integer.parseInt(status.group(1)), "refused");
        return;
      }
      send(exchange, 200, matches(text, form.getOrDefault("language", "")));
    } finally {
      inFlight.decrementAndGet();
    }
  }

  // Offsets count UTF-16 code units, as Java strings do.
  private static String matches(String text, String language) {
    StringBuilder out = new StringBuilder("{\"language\":{\"code\":" + quote(language) + "},\"matches\":[");
    boolean first = true;
    Matcher typo = Pattern.compile("\\bteh\\b").matcher(text);
    while (typo.find()) {
      if (!first) out.append(',');
      first = false;
      out.append(match(typo.start(), 3, "Possible spelling mistake found.", new String[] {"the", "tea", "ten"},
          "MORFOLOGIK_RULE_EN_US", "misspelling", "TYPOS", "Possible Typo"));
    }
    Matcher agreement = Pattern.compile("\\bsensors (are)\\b").matcher(text);
    while (agreement.find()) {
      if (!first) out.append(',');
      first = false;
      out.append(match(agreement.start(1), 3, "The verb does not agree with the subject.", new String[] {"is"},
          "SORVANTIDE_EN_HEAD_AGREEMENT", "grammar", "SORVANTIDE_GRAMMAR", "Grammar"));
    }
    return out.append("]}").toString();
  }

  private static String match(int offset, int length, String message, String[] replacements, String ruleId,
      String issueType, String categoryId, String categoryName) {
    StringBuilder values = new StringBuilder();
    for (int i = 0; i < replacements.length; i++) {
      if (i > 0) values.append(',');
      values.append("{\"value\":").append(quote(replacements[i])).append('}');
    }
    return "{\"message\":" + quote(message) + ",\"offset\":" + offset + ",\"length\":" + length
        + ",\"replacements\":[" + values + "],\"rule\":{\"id\":" + quote(ruleId) + ",\"issueType\":"
        + quote(issueType) + ",\"category\":{\"id\":" + quote(categoryId) + ",\"name\":" + quote(categoryName)
        + "}}}";
  }

  private static Map<String, String> parseForm(String body) {
    Map<String, String> form = new LinkedHashMap<>();
    for (String pair : body.split("&")) {
      int eq = pair.indexOf('=');
      if (eq < 0) continue;
      form.put(URLDecoder.decode(pair.substring(0, eq), StandardCharsets.UTF_8),
          URLDecoder.decode(pair.substring(eq + 1), StandardCharsets.UTF_8));
    }
    return form;
  }

  private static byte[] readAll(InputStream in) throws IOException {
    return in.readAllBytes();
  }

  private static String quote(String text) {
    StringBuilder out = new StringBuilder("\"");
    for (char c : text.toCharArray()) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
          if (c < 0x20) out.append(String.format("\\u%04x", (int) c)); else out.append(c);
      }
    }
    return out.append('"').toString();
  }

  private static void send(HttpExchange exchange, int status, String body) throws IOException {
    byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
    exchange.getResponseHeaders().set("Content-Type", "application/json; charset=utf-8");
    exchange.getResponseHeaders().set("Access-Control-Allow-Origin", "*");
    exchange.sendResponseHeaders(status, bytes.length);
    try (OutputStream out = exchange.getResponseBody()) {
      out.write(bytes);
    }
  }
}
