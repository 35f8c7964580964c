#!/usr/bin/python3
"""Drives Debian's Chromium headless through chromedriver (python3-selenium) for the web
page tests. Reads a job (JSON) from argv[1], writes the results (JSON) to argv[2].

A job is {"steps": [...]}; each step is one of
  {"open": URL}                         open the page and wait until it is ready
  {"canvas": PNG}                       save the map canvas's pixels as PNG
  {"screenshot": PNG}                   save the browser window as PNG
  {"wait": SECONDS}                     let the page run
  {"window": [WIDTH, HEIGHT]}           make the browser's window that large
  {"key": NAME}                         press a key (" ", "ArrowLeft", "Home", ...)
  {"click": CSS}                        click the first element matching CSS
  {"debug": true|false}                 switch the smell tint
  {"seek": N}                           seek the page to turn N (timed)
  {"read": NAME, "js": EXPR}            evaluate EXPR and store it under NAME
Every step's result is appended to "results".

Exit codes: 0 done, 77 no browser could be started (the caller skips), 1 a step failed.
"""
import base64
import json
import os
import shutil
import sys
import tempfile
import time


def start_browser(profile):
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as error:
        return None, "python3-selenium is missing (%s)" % error
    chromium = shutil.which("chromium")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        return None, "chromium or chromedriver is missing"
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1600,1400",
                 "--force-color-profile=srgb"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        # Chromium's own sandbox cannot start as root.
        options.add_argument("--no-sandbox")
    try:
        return webdriver.Chrome(service=Service(driver), options=options), None
    except Exception as error:  # any failure to start means: no browser here
        return None, "chromium did not start: %s" % str(error).splitlines()[0]


def wait_ready(browser, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        state = browser.execute_script("return document.body && document.body.dataset.state")
        if state in ("ready", "error"):
            return state
        time.sleep(0.05)
    return "timeout"


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        job = json.load(f)
    profile = tempfile.mkdtemp(prefix="zuviran-chromium-")
    browser, reason = start_browser(profile)
    if browser is None:
        print(reason, file=sys.stderr)
        shutil.rmtree(profile, ignore_errors=True)
        return 77
    results = []
    code = 0
    try:
        from selenium.webdriver.common.action_chains import ActionChains
        for step in job["steps"]:
            if "open" in step:
                browser.get(step["open"])
                results.append({"state": wait_ready(browser), "url": browser.current_url})
            elif "canvas" in step:
                url = browser.execute_script(
                    "return document.getElementById('zv-map').toDataURL('image/png')")
                with open(step["canvas"], "wb") as f:
                    f.write(base64.b64decode(url.split(",", 1)[1]))
                results.append({"turn": browser.execute_script("return window.zuviran.turn()")})
            elif "window" in step:
                browser.set_window_size(*step["window"])
                # A resize reaches the page before the next frame's callbacks: two frames
                # on, it has answered it however busy the machine is.
                browser.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
                results.append({"inner": browser.execute_script(
                    "return [window.innerWidth, window.innerHeight]")})
            elif "wait" in step:
                time.sleep(step["wait"])
                results.append({})
            elif "screenshot" in step:
                browser.save_screenshot(step["screenshot"])
                results.append({})
            elif "key" in step:
                from selenium.webdriver.common.keys import Keys
                names = {"ArrowLeft": Keys.ARROW_LEFT, "ArrowRight": Keys.ARROW_RIGHT,
                         "Home": Keys.HOME, "End": Keys.END, " ": Keys.SPACE}
                ActionChains(browser).send_keys(names.get(step["key"], step["key"])).perform()
                results.append({"counter": browser.find_element("id", "zv-counter").text})
            elif "click" in step:
                browser.find_element("css selector", step["click"]).click()
                results.append({"state": wait_ready(browser), "url": browser.current_url})
            elif "debug" in step:
                browser.execute_script("window.zuviran.debug(arguments[0])", step["debug"])
                results.append({})
            elif "seek" in step:
                ms = browser.execute_script(
                    "const t0 = performance.now(); window.zuviran.seek(arguments[0]);"
                    "return performance.now() - t0;", step["seek"])
                results.append({"ms": ms})
            elif "read" in step:
                results.append({step["read"]: browser.execute_script("return " + step["js"])})
    except Exception as error:
        print("step failed: %s" % error, file=sys.stderr)
        code = 1
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        json.dump({"results": results}, f, ensure_ascii=False)
    return code


if __name__ == "__main__":
    sys.exit(main())
