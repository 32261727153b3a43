#!/usr/bin/python3
"""The web player in headless Chromium against the private web server.

    webplayer_browser.py BASE_URL DOWNLOAD_FOLDER SCREENSHOT

Checks what a listener sees and hears on what the program recorded in
tst_webplayerbrowser (and the two extra days it lays beside them); prints one
line per check and last the paths of the clips it downloaded: the one across
the hourly cut, then the one across the STOP with silence in its gap. Exits 1
at the first failed check. The program's moments fall a few tenths after the
second, and its silences are whole seconds within one, so those are matched
loosely.
"""
import os
import re
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

BASE, DOWNLOADS, SCREENSHOT = sys.argv[1:4]
TIMEOUT = 30


def browser(*arguments, javascript=True):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--window-size=1280,1100", *arguments):
        options.add_argument(argument)
    prefs = {"download.default_directory": DOWNLOADS, "download.prompt_for_download": False}
    if not javascript:
        prefs["profile.managed_default_content_settings.javascript"] = 2
    options.add_experimental_option("prefs", prefs)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": DOWNLOADS})
    return driver


def check(condition, what):
    if not condition:
        print("FAIL:", what)
        sys.exit(1)
    print("ok:", what)


ACTIVE = """
const a = document.querySelector('audio[data-active]');
return a ? {src: a.currentSrc, time: a.currentTime, duration: a.duration, paused: a.paused, now: performance.now()} : null;
"""


def wait(driver, predicate, what):
    try:
        return WebDriverWait(driver, TIMEOUT, poll_frequency=0.02).until(lambda d: predicate(d))
    except Exception:  # a timeout says which check failed
        check(False, what + " (not within %d s)" % TIMEOUT)


def playing(name, at_least=0.0):
    def predicate(driver):
        state = driver.execute_script(ACTIVE)
        ok = state and state["src"].endswith("/" + name) and not state["paused"] and state["time"] > at_least
        return state if ok else False
    return predicate


def text(driver, selector):
    return "\n".join(e.text for e in driver.find_elements(By.CSS_SELECTOR, selector))


def downloaded(before):
    def predicate(_):
        names = [n for n in os.listdir(DOWNLOADS) if not n.endswith(".crdownload") and n not in before]
        return names[0] if names else False
    return predicate


def ask_clip(driver, start, end):
    for field, value in (("clip-from", start), ("clip-to", end)):
        element = driver.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    driver.find_element(By.ID, "clip-link").click()


def main():
    driver = browser("--autoplay-policy=no-user-gesture-required")
    try:
        # A link to a moment plays the right file from the right offset.
        driver.get(BASE + "/airvault/?logger=1&t=2026-12-12T13:59:55")
        state = wait(driver, playing("1_13-59-50.mp3"), "the link plays 1_13-59-50.mp3")
        check(abs(state["time"] - 4.9) <= 0.5, "it starts 4.9 s into the file (%.3f)" % state["time"])
        check("Radio Uji FM" in text(driver, "#logger"), "the station's name is offered")
        clock = text(driver, "#station-clock")
        check(re.search(r"Waktu stasiun: \d+ \w+ \d{4} \d\d:\d\d:\d\d \(UTC[+-]\d\d:\d\d\)", clock),
              "the station's time shows its offset (%s)" % clock)
        check("recorded" in driver.find_element(By.CSS_SELECTOR, 'button[data-day="2026-12-12"]').get_attribute("class"),
              "the calendar marks the day")
        check("recorded" not in driver.find_element(By.CSS_SELECTOR, 'button[data-day="2026-12-13"]').get_attribute("class"),
              "the calendar leaves a day without recordings unmarked")

        # Play runs on across the hourly cut without a gap.
        before = wait(driver, playing("1_13-59-50.mp3", 9.0), "the first file plays to its last second")
        after = wait(driver, playing("1_14-00-00.mp3", 0.5), "play runs on into 1_14-00-00.mp3")
        heard = (before["duration"] - before["time"]) + after["time"]
        elapsed = (after["now"] - before["now"]) / 1000.0
        check(abs(elapsed - heard) < 0.1, "no gap at the cut: %.3f s heard in %.3f s" % (heard, elapsed))

        # The STOP and START show as a gap, and play skips it with a note.
        driver.find_element(By.CSS_SELECTOR, '.zoom button[data-span="600"]').click()
        gaps = text(driver, "#stretches li.gap")
        check("14:00:10–14:01:00 tidak merekam: dihentikan dengan STOP" in gaps, "the timeline lists the STOP gap (%s)" % gaps)
        check(len(driver.find_elements(By.CSS_SELECTOR, "#track .gap")) == 1, "the timeline draws one gap")
        silent = text(driver, "#stretches li.silent")
        check(re.search(r"14:01:0[2-4]–14:01:(09|10|11) senyap", silent)
              and len(driver.find_elements(By.CSS_SELECTOR, "#track .silent")) == 1,
              "the timeline shows the muted stretch (%s)" % silent)
        driver.execute_script("document.getElementById('time').value = '14:00:08';")
        driver.find_element(By.CSS_SELECTOR, "#moment button[type=submit]").click()
        wait(driver, playing("1_14-01-00.mp3", 0.2), "play skips the gap to 1_14-01-00.mp3")
        check("Tidak merekam 14:00:10–14:01:00 (dihentikan dengan STOP)" in text(driver, "#note"),
              "a note says what was skipped")
        wait(driver, playing("1_14-01-00.mp3", 1.5), "play goes on after the gap")
        driver.find_element(By.ID, "play").click()
        driver.save_screenshot(SCREENSHOT)
        print("screenshot:", SCREENSHOT)

        # A clip across the hour downloads through the CGI.
        ask_clip(driver, "2026-12-12T13:59:55", "2026-12-12T14:00:05")
        clip = wait(driver, downloaded([]), "the clip downloads")

        # One across the STOP is refused: the page names the gap and offers it with silence in the gap.
        ask_clip(driver, "2026-12-12T14:00:05", "2026-12-12T14:01:02")
        wait(driver, lambda d: d.find_element(By.ID, "clip-gaps").is_displayed(), "a clip across the STOP is refused")
        gaps = text(driver, "#clip-gap-list li")
        check(re.fullmatch(r"14:00:10–14:01:00 \(\d+ detik\): rekaman dihentikan", gaps),
              "the page names the gap and why (%s)" % gaps)
        driver.save_screenshot(SCREENSHOT.replace(".png", "-gap.png"))
        driver.find_element(By.ID, "clip-silence").click()
        filled = wait(driver, downloaded([clip]), "the clip with silence in its gap downloads")
        note = text(driver, "#clip-note")
        check("1 celah di dalamnya diisi hening" in note, "the page says the gap holds silence (%s)" % note)

        # A day before the ledger: the files' names and lengths.
        driver.get(BASE + "/airvault/?logger=1&t=2026-12-10T09:00:05")
        state = wait(driver, playing("1_09-00-00.mp3"), "a day without a ledger plays from its file names")
        check(abs(state["time"] - 5.0) <= 0.5, "at the right offset (%.3f)" % state["time"])
        wait(driver, lambda d: "09:00:00–09:00:10 rekaman" in text(d, "#stretches li.rec"),
             "its stretch is as long as the file")
        # A file the ledger names that the server does not give is a gap.
        driver.get(BASE + "/airvault/?logger=1&t=2026-12-11T10:00:05")
        wait(driver, lambda d: "1_10-00-00.mp3 tidak dapat diambil dari server" in text(d, "#stretches li.gap"),
             "a file the server cannot give shows as a gap with the reason")
        wait(driver, playing("1_10-01-00.mp3"), "play goes on to the next file the server gives")

        # At a phone's width nothing runs off the side.
        driver.set_window_size(390, 844)
        wait(driver, lambda d: d.execute_script("return window.innerWidth") < 500, "the window narrows")
        width = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
        check(width[0] <= width[1], "a phone's width needs no sideways scrolling (%d in %d)" % tuple(width))
        driver.save_screenshot(SCREENSHOT.replace(".png", "-phone.png"))
    finally:
        driver.quit()

    # Where a click must come first, the link stands ready at its moment.
    driver = browser("--autoplay-policy=user-gesture-required")
    try:
        driver.get(BASE + "/airvault/?logger=1&t=2026-12-12T14:00:05")
        wait(driver, lambda d: "Siap diputar dari 14:00:05" in text(d, "#note"), "the link stands ready to play")
        # The play button has the focus: the keyboard starts it.
        check(driver.switch_to.active_element.get_attribute("id") == "play", "the play button has the focus")
        driver.switch_to.active_element.send_keys(Keys.SPACE)
        state = wait(driver, playing("1_14-00-00.mp3"), "the space bar on Putar plays it")
        check(abs(state["time"] - 5.0) <= 0.5, "from the linked moment (%.3f)" % state["time"])
    finally:
        driver.quit()

    # Without JavaScript the folder listings are linked.
    driver = browser(javascript=False)
    try:
        driver.get(BASE + "/airvault/")
        links = [a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "a")]
        check(BASE + "/logger1/" in links and BASE + "/logger4/" in links, "without JavaScript the listings are linked")
    finally:
        driver.quit()
    print(os.path.join(DOWNLOADS, clip))
    print(os.path.join(DOWNLOADS, filled))


if __name__ == "__main__":
    main()
