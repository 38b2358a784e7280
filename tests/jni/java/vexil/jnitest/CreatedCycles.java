package vexil.jnitest;

import vexil.jni.BigNum;
import vexil.jni.BinaryObject;
import vexil.jni.DateTime;
import vexil.jni.FieldType;
import vexil.jni.Picture;
import vexil.jni.Recordset;
import vexil.jni.TextFormat;
import vexil.jni.Utility;

/**
 * One cycle over every object a report's utility object makes: each made, used and read back, then
 * freed or left to the report. Shared by UtilityTest and the benchmark (bench/JniBench.java), so it
 * needs nothing beyond the binding.
 */
public final class CreatedCycles {
    private static final byte[] BYTES = new byte[256];

    private CreatedCycles() {}

    /** Throws IllegalStateException when an object does not give back what was set. */
    public static void cycle(Utility u, int i, boolean free) {
        BigNum n = u.CreateBigNum();
        n.setAsInteger(i);
        BinaryObject b = u.CreateBinaryObject();
        b.LoadFromMemory(BYTES, BYTES.length);
        DateTime d = u.CreateDateTime();
        d.ValueFromDate(2024, 1 + i % 12, 1);
        Picture p = u.CreatePicture();
        Recordset rs = u.CreateRecordset();
        rs.AddField("F", FieldType.vxftInteger);
        TextFormat t = u.CreateTextFormat();
        t.setWordWrap(i % 2 == 0);
        if (n.getAsInteger() != i || b.getDataSize() != BYTES.length || d.getMonth() != 1 + i % 12
                || p.getWidth() != 0 || rs.getFields().getCount() != 1 || t.getWordWrap() != (i % 2 == 0))
            throw new IllegalStateException("cycle " + i + ": a created object lost what was set");
        if (!free)
            return;
        n.Free();
        b.Free();
        d.Free();
        p.Free();
        rs.Free();
        t.Free();
    }
}
