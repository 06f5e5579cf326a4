#!/usr/bin/env python3
"""Builds a practice of ten years in a data folder, with SQL in the app's own schema, as a clinic
that kept Velmora that long would hold it: about 5,000 patients with Chinese and Latin names,
100,000 visits with their diagnoses (some 4 KB of text each), 2,000 plans completed over the
years with 200,000 sessions (the most in the present month), card pictures for a tenth of the
patients, claim files and the clinic's particulars. One patient, "Decade Sample 样本", has 200
visits and an active plan.

usage: generate.py VELMORA-BINARY DATA-FOLDER   (the folder must not hold a database yet)
Prints what it wrote as one JSON line: the sample patient's id, its latest visit and the busiest
month. The numbers are fixed by a seed, so two runs build the same practice.
"""
import datetime as dt
import json
import os
import random
import sqlite3
import subprocess
import sys
import uuid

PATIENTS, VISITS, PLANS, SAMPLE_VISITS = 5000, 100_000, 2000, 200
rng = random.Random(20261217)
today = dt.date.today()
first_day = today - dt.timedelta(days=3650)

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"
GIVEN = ["伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明", "超", "秀兰", "霞"]
LATIN_FIRST = ["Maria", "James", "Linda", "Robert", "Ana", "David", "Sofia", "Michael", "Emily", "Daniel", "Grace", "Kevin"]
LATIN_LAST = ["Lopez", "Smith", "Nguyen", "Garcia", "Johnson", "Kim", "Martinez", "Brown", "Chen", "Wilson", "Patel", "Davis"]
COMPLAINTS = ["腰痛三月，久坐加重", "Chronic low back pain, worse after sitting", "失眠多梦，心烦",
              "Migraine with nausea", "颈肩疼痛，活动受限", "Knee pain on stairs", "月经不调，经前乳胀",
              "Fatigue and poor appetite", "胃脘胀痛，嗳气", "Anxiety and palpitations"]
PATTERNS = [("肝郁气滞", "Liver Qi Stagnation"), ("脾气虚", "Spleen Qi Deficiency"),
            ("肾阳虚", "Kidney Yang Deficiency"), ("气滞血瘀", "Qi Stagnation and Blood Stasis"),
            ("心脾两虚", "Heart and Spleen Deficiency"), ("风寒湿痹", "Wind-Cold-Damp Bi")]
FORMULAS = [("逍遥散", "Xiao Yao San"), ("补中益气汤", "Bu Zhong Yi Qi Tang"), ("独活寄生汤", "Du Huo Ji Sheng Tang"),
            ("归脾汤", "Gui Pi Tang"), ("血府逐瘀汤", "Xue Fu Zhu Yu Tang")]
POINTS = [("ST36", "足三里", "Zusanli"), ("SP6", "三阴交", "Sanyinjiao"), ("LI4", "合谷", "Hegu"),
          ("LV3", "太冲", "Taichong"), ("BL23", "肾俞", "Shenshu"), ("GB34", "阳陵泉", "Yanglingquan"),
          ("PC6", "内关", "Neiguan"), ("HT7", "神门", "Shenmen")]
ICD = [("M54.50", "Low back pain, unspecified"), ("G43.909", "Migraine, unspecified"),
       ("G47.00", "Insomnia, unspecified"), ("M25.561", "Pain in right knee"), ("N94.6", "Dysmenorrhea")]


def new_id():
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


def stamp(day, hour=9, minute=0):
    return f"{day.isoformat()}T{hour:02d}:{minute:02d}:00+00:00"


def recent_day():
    """A day of the ten years, more of them lately: the practice grew."""
    return first_day + dt.timedelta(days=int(3650 * rng.random() ** 0.6))


def diagnosis():
    """A diagnosis as the cloud answers one: patterns, herbs, points, warnings, advice, citations."""
    patterns = rng.sample(PATTERNS, 2)
    formula = rng.choice(FORMULAS)
    points = rng.sample(POINTS, 5)
    return json.dumps({
        "patterns": [{"pattern": zh, "pattern_en": en, "confidence": round(rng.uniform(0.6, 0.95), 2),
                      "framework": "脏腑辨证", "explanation": f"{zh}：症见胁肋胀痛，情志不畅，脉弦。" * 3,
                      "explanation_en": f"{en}: distending pain, low mood, wiry pulse. " * 3} for zh, en in patterns],
        "herbal_treatment": [{"formula": formula[0], "formula_en": formula[1],
                              "rationale": "疏肝解郁，健脾和营。" * 4, "rationale_en": "Soothes the Liver, strengthens the Spleen. " * 4,
                              "herbs": [{"name": h, "dose": f"{rng.randint(6, 15)}g"} for h in ["柴胡", "当归", "白芍", "白术", "茯苓", "甘草", "薄荷", "生姜"]],
                              "modifications": "失眠加酸枣仁、远志。"}],
        "acupuncture_treatment": [{"code": c, "name": zh, "name_en": en, "meridian": c[:2],
                                   "technique": "平补平泻，留针20分钟", "indication": "疏肝理气，调和脾胃"} for c, zh, en in points],
        "safety_warnings": [{"level": "caution", "message": "孕妇慎用活血药。", "message_en": "Use blood-moving herbs with care in pregnancy."}],
        "dietary_advice": "饮食清淡，忌生冷油腻，规律作息。" * 3,
        "dietary_advice_en": "Eat light, warm meals; avoid cold and greasy food; keep regular hours. " * 3,
        "citations": [{"source": "《伤寒论》", "text": "伤寒五六日中风，往来寒热，胸胁苦满。" * 2}],
        "insurance_codes": {"icd10_suggestions": [{"code": c, "description": d} for c, d in rng.sample(ICD, 2)],
                            "cpt_suggestions": [{"code": "97813", "description": "Acupuncture with electrical stimulation, first 15 minutes"}]},
    }, ensure_ascii=False)


def main():
    binary, data = sys.argv[1], sys.argv[2]
    os.umask(0o077)  # health records: private to the user, as the app keeps them
    env = dict(os.environ, VELMORA_DATA_DIR=data)
    subprocess.run([binary, "--invoke", "get_patient_count"], env=env, check=True, capture_output=True)
    db = sqlite3.connect(os.path.join(data, "tcm_patients.db"))
    db.execute("PRAGMA synchronous = OFF")
    card = os.path.join(data, "cards")
    os.makedirs(card, mode=0o700, exist_ok=True)
    picture = subprocess.run(["convert", "-size", "640x400", "plasma:", "-quality", "80", "jpg:-"],
                             check=True, capture_output=True).stdout

    patients = []
    for i in range(PATIENTS):
        pid = new_id()
        chinese = i % 2 == 0
        first, last = (rng.choice(GIVEN), rng.choice(SURNAMES)) if chinese else (rng.choice(LATIN_FIRST), rng.choice(LATIN_LAST))
        name = f"{last}{first}" if chinese else f"{first} {last}"
        if i == 0:
            name, first, last = "Decade Sample 样本", "Sample", "Decade"
        created = recent_day()
        cards = i % 10 == 0
        if cards:
            for side in ("front", "back"):
                path = os.path.join(card, f"{pid}_{side}.jpg")
                with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "wb") as out:
                    out.write(picture)
        patients.append((pid, created))
        db.execute(
            "INSERT INTO patients (id, name, first_name, last_name, dob, gender, allergies, notes, insurance_id, "
            "insurance_plan_id, phone, email, address, medical_history, insurance_card_front, insurance_card_back, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (pid, name, first, last, f"{rng.randint(1940, 2005)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
             rng.choice(["male", "female"]), rng.choice([None, "青霉素", "penicillin"]), "长期随访。Follow-up yearly.",
             f"W{rng.randint(10**8, 10**9)}", "plan-ppo-1", f"(415) 555-{rng.randint(1000, 9999)}", f"patient{i}@example.com",
             json.dumps({"street": f"{rng.randint(1, 999)} Mission St", "city": "San Francisco", "state": "CA", "zip": "94103"}),
             json.dumps({"conditions": ["高血压"], "medications": ["amlodipine"]}, ensure_ascii=False),
             f"{pid}_front.jpg" if cards else None, f"{pid}_back.jpg" if cards else None, stamp(created)))

    sample_id = patients[0][0]
    visit_ids = {}
    visit_rows = []
    owners = [sample_id] * SAMPLE_VISITS + [rng.choice(patients[1:])[0] for _ in range(VISITS - SAMPLE_VISITS)]
    for n, pid in enumerate(owners):
        day = first_day + dt.timedelta(days=int(3650 * n / SAMPLE_VISITS)) if n < SAMPLE_VISITS else recent_day()
        vid = new_id()
        visit_ids.setdefault(pid, []).append((day, vid))
        cpt = json.dumps([{"code": "97813", "description": "Acupuncture with electrical stimulation", "units": 1},
                          {"code": "97814", "description": "each additional 15 minutes", "units": 1}])
        icd = json.dumps([{"code": c, "description": d} for c, d in rng.sample(ICD, 2)])
        visit_rows.append((vid, pid, day.isoformat(), "10:00", 45, rng.choice(COMPLAINTS),
                           json.dumps({"main": ["腰痛", "乏力"], "severity": rng.randint(3, 8)}, ensure_ascii=False),
                           json.dumps({"color": "淡红", "coating": "薄白"}, ensure_ascii=False),
                           json.dumps({"qualities": ["弦", "细"]}, ensure_ascii=False),
                           diagnosis(), icd, cpt, rng.randint(4, 8), rng.randint(1, 4), stamp(day, 10)))
    db.executemany(
        "INSERT INTO visits (id, patient_id, date, time, duration_min, chief_complaint, symptoms, tongue, pulse, "
        "diagnosis, icd10_codes, cpt_codes, pain_scale_pre, pain_scale_post, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", visit_rows)

    # Plans of 24 weeks, three needle sessions a week and a weekly refill: some 96 sessions each.
    # Each plan has a patient of its own, so no patient has two active plans.
    sessions = 0
    with_visits = [pid for pid in visit_ids if pid != sample_id]
    rng.shuffle(with_visits)
    planned = [sample_id] + with_visits[: PLANS - 1]
    busiest = {}
    for k, pid in enumerate(planned):
        start = today - dt.timedelta(days=14) if k == 0 else min(recent_day(), today - dt.timedelta(days=rng.randint(0, 60)))
        ends = start + dt.timedelta(weeks=24)
        status = "active" if ends >= today else "completed"
        plan_id = new_id()
        created_visit = min(visit_ids[pid], key=lambda v: abs((v[0] - start).days))[1]
        formula = rng.choice(FORMULAS)
        db.execute(
            "INSERT INTO treatment_plans (id, patient_id, created_visit_id, started_on, ends_on, status, formula_json, "
            "acupoints_json, acupuncture_cadence, herb_cadence_days, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 3, 7, ?)",
            (plan_id, pid, created_visit, start.isoformat(), ends.isoformat(), status,
             json.dumps({"name": formula[0], "name_en": formula[1]}, ensure_ascii=False),
             json.dumps({"points": [p[0] for p in rng.sample(POINTS, 5)]}), stamp(start, 11)))
        rows = []
        for week in range(24):
            monday = start + dt.timedelta(weeks=week)
            for offset, hour in ((0, 9 + k % 8), (2, 9 + k % 8), (4, 10 + k % 7)):
                day = monday + dt.timedelta(days=offset)
                rows.append((new_id(), plan_id, pid, "acupuncture", day.isoformat(), f"{hour:02d}:{(k % 2) * 30:02d}", 45,
                             stamp(day, hour) if day < today else None))
            rows.append((new_id(), plan_id, pid, "herbs", monday.isoformat(), None, None,
                         stamp(monday, 8) if monday < today else None))
        for row in rows:
            busiest[row[4][:7]] = busiest.get(row[4][:7], 0) + 1
        sessions += len(rows)
        db.executemany(
            "INSERT INTO plan_sessions (id, plan_id, patient_id, kind, scheduled_date, scheduled_time, duration_min, completed_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()

    claims = os.path.join(data, "claims", sample_id)
    os.makedirs(claims, mode=0o700, exist_ok=True)
    for n in range(20):
        path = os.path.join(claims, f"claim_{n:03d}.txt")
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as out:
            out.write("ISA*00*          *00*          *ZZ*SUBMITTER      *ZZ*RECEIVER       *~\n" * 40)
    # Ten years in, the clinic's particulars are long filled in: a start never leads to them.
    profile = {"clinic_name": "Jade Mountain Acupuncture", "clinic_address_street": "88 Harrison Ave",
               "clinic_address_city": "Boston", "clinic_address_state": "MA", "clinic_address_zip": "02111",
               "clinic_phone": "617-555-0123", "provider_first_name": "Lan", "provider_last_name": "Wei",
               "provider_credentials": "L.Ac.", "npi_number": "1234567893", "tax_id": "12-3456789"}
    subprocess.run([binary, "--invoke", "upsert_clinic_profile", json.dumps({"data": profile})], env=env, check=True,
                   capture_output=True)
    latest = max(visit_ids[sample_id])[1]
    month, count = max(busiest.items(), key=lambda item: item[1])
    print(json.dumps({"patientId": sample_id, "visitId": latest, "busiestMonth": month, "busiestMonthSessions": count,
                      "patients": PATIENTS, "visits": VISITS, "plans": len(planned), "sessions": sessions}))


main()
