package vexil.jnitest;

import java.lang.reflect.Constructor;
import java.lang.reflect.Field;

import vexil.jni.NativeObject;

/** Wrappers a program makes behind the binding's back, through reflection. */
final class Forged {
    private Forged() {}

    /** A wrapper of the class holding `key`, made with its (long) constructor. */
    static <T extends NativeObject> T wrapper(Class<T> cls, long key) {
        try {
            Constructor<T> ctor = cls.getDeclaredConstructor(long.class);
            ctor.setAccessible(true);
            return ctor.newInstance(key);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }

    /** Writes `key` into the wrapper's handle field. */
    static void setHandle(NativeObject wrapper, long key) {
        try {
            Field field = NativeObject.class.getDeclaredField("handle");
            field.setAccessible(true);
            field.setLong(wrapper, key);
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }
}
