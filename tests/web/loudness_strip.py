#!/usr/bin/python3
"""The web player's loudness strip in headless Chromium against the private web server.

    loudness_strip.py BASE_URL SCREENSHOT

On 2026-12-12 logger 1's loudness log has 13:59 and 14:01 at the target and
14:00 stepped louder; 2026-12-11 has a recording and no loudness log. Prints
one line per check; exits 1 at the first failed one.
"""
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BASE, SCREENSHOT = sys.argv[1:3]
TIMEOUT = 30


def check(condition, what):
    if not condition:
        print("FAIL:", what)
        sys.exit(1)
    print("ok:", what)


def wait(driver, predicate, what):
    try:
        return WebDriverWait(driver, TIMEOUT, poll_frequency=0.05).until(lambda d: predicate(d))
    except Exception:  # a timeout says which check failed
        check(False, what + " (not within %d s)" % TIMEOUT)


def strip(driver):
    return {e.get_attribute("data-minute"): e.get_attribute("class")
            for e in driver.find_elements(By.CSS_SELECTOR, "#loudness-track div")}


def main():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--window-size=1280,1100"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get(BASE + "/airvault/?logger=1&t=2026-12-12T14:00:05")
        minutes = wait(driver, lambda d: strip(d) if len(strip(d)) == 3 else False, "the strip shows the day's three minutes")
        check(minutes.get("14:00") == "above", "the minute stepped louder is coloured above the target (%s)" % minutes)
        check(minutes.get("13:59") == "within" and minutes.get("14:01") == "within",
              "the minutes at the target are coloured within it (%s)" % minutes)
        figure = driver.find_element(By.ID, "position-loudness").text
        check("-14.0 LUFS" in figure, "the figure at the play position is its minute's (%s)" % figure)
        check(driver.find_element(By.ID, "loudness-note").text == "", "a day with loudness needs no note")
        driver.save_screenshot(SCREENSHOT)

        driver.get(BASE + "/airvault/?logger=1&t=2026-12-11T10:00:05")
        wait(driver, lambda d: "tidak tercatat" in d.find_element(By.ID, "loudness-note").text,
             "a day without loudness says so")
        check(len(strip(driver)) == 0, "and draws no minutes")
        check("tidak tercatat" in driver.find_element(By.ID, "position-loudness").text,
              "nor a figure at the play position")
    finally:
        driver.quit()


main()
